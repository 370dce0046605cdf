/*
 * Runs PageArchive against a temporary data folder made afresh in each test and removed with it. A
 * page goes in through keep(), which returns the file's path, or an empty path and a problem text.
 * The tests then look at the disk itself: name, folder, modes, bytes and number of files. They
 * share no state, so their order does not matter.
 */
#include "store/pagearchive.h"
#include "support/privatemodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The pages kept for support in the data folder: private files, the newest kept, names that the
// page's own values cannot steer.
class TestPageArchive : public QObject
{
    Q_OBJECT

private slots:
    void keptPrivateAndReadBack();
    void onlyTheNewestAreKept();
    void keyCannotLeaveTheFolder_data();
    void keyCannotLeaveTheFolder();
    void unwritableFolderIsAProblem();
};

void TestPageArchive::keptPrivateAndReadBack()
{
    // With a creation mask of 0 the system takes no permission bits away, so a private mode found
    // below has to come from the archive's own doing.
    const CreationMask openMask(0);
    QTemporaryDir data;
    const PageArchive archive(data.path() + u'/');
    const QByteArray bytes = "<html><body>订单 4009 当前状态不能发货。</body></html>";
    QString problem;
    const QString path = archive.keep(u"consign"_s, u"4009"_s, bytes, &problem);
    QVERIFY2(!path.isEmpty(), qPrintable(problem));
    // absolutePath() gives no closing slash while folder() ends in one, hence the added character.
    QCOMPARE(QFileInfo(path).absolutePath() + u'/', archive.folder());
    QVERIFY2(QFileInfo(path).fileName().endsWith(u"-consign-4009.html"_s), qPrintable(path));
    QCOMPARE(ModeOf(path), privateFileMode);
    QCOMPARE(ModeOf(archive.folder()), privateFolderMode);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestPageArchive::onlyTheNewestAreKept()
{
    QTemporaryDir data;
    const PageArchive archive(data.path() + u'/');
    QStringList written;
    // Three pages over the limit: 0, 1 and 2 have to go, and the last one written has to stay.
    for (int i = 0; i < PageArchive::kept + 3; ++i) {
        written << archive.keep(u"consign"_s, QString::number(i), QByteArray::number(i));
        QVERIFY(!written.last().isEmpty());
    }
    const QStringList left =
        QDir(archive.folder()).entryList({u"*.html"_s}, QDir::Files, QDir::Name);
    QCOMPARE(left.size(), PageArchive::kept);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(!QFileInfo::exists(written.at(i)), qPrintable(written.at(i)));
    QVERIFY(QFileInfo::exists(written.last()));
}

void TestPageArchive::keyCannotLeaveTheFolder_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("parent folders") << u"../../etc/passwd"_s;
    QTest::newRow("an absolute path") << u"/tmp/x"_s;
    QTest::newRow("a Windows path") << u"..\\..\\x"_s;
    // Fullwidth digits count as digits for QChar::isDigit() although they are not ASCII.
    QTest::newRow("wide letters") << u"４００９"_s;
    // An empty key still has to give a file.
    QTest::newRow("empty") << QString();
}

void TestPageArchive::keyCannotLeaveTheFolder()
{
    QFETCH(QString, key);
    QTemporaryDir data;
    const PageArchive archive(data.path() + u'/');
    const QString path = archive.keep(u"consign"_s, key, "x");
    QVERIFY(!path.isEmpty());
    QCOMPARE(QFileInfo(path).absolutePath() + u'/', archive.folder());
    QVERIFY2(!QFileInfo(path).fileName().contains(u".."_s), qPrintable(path));
}

// A plain file under the folder's name stops the folder from being made even for a superuser, whom
// missing write permission would not stop.
void TestPageArchive::unwritableFolderIsAProblem()
{
    QTemporaryDir data;
    // A file where the folder should be.
    QFile blocker(data.filePath(QLatin1String(PageArchive::folderName)));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString problem;
    QVERIFY(PageArchive(data.path() + u'/').keep(u"consign"_s, u"1"_s, "x", &problem).isEmpty());
    QVERIFY(!problem.isEmpty());
}

QTEST_GUILESS_MAIN(TestPageArchive)
#include "tst_pagearchive.moc"
