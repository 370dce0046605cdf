#include "store/datafolder.h"
#include "store/platform/privatefiles.h"
#include "support/privatemodes.h"
#include "support/readonlypath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Where an installation keeps its data, and how that data is kept from other users. The user's
// home is a temporary folder of the test.
class TestDataFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void userFolderIsInHome();
    void programFolderRule_data();
    void programFolderRule();
    void firstStartCopiesSettings();
    void laterStartKeepsUsersSettings();
    void missingShippedSettingsIsReported();
    void programFolderNeedsNothing();
    void settingsArePrivateAfterFirstStart_data();
    void settingsArePrivateAfterFirstStart();
    void keepPrivate_data();
    void keepPrivate();

private:
    [[nodiscard]] QString programFile(const QString &name) const
    {
        return m_programFolder->filePath(name);
    }
    [[nodiscard]] QString programFolder() const { return m_programFolder->path() + u'/'; }

    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_programFolder;
};

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

void TestDataFolder::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qunsetenv("XDG_DATA_HOME");
}

void TestDataFolder::init()
{
    QDir(m_home.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_home.path()));
    m_programFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_programFolder->isValid());
    QVERIFY(QFile::copy(QStringLiteral(DORRIK_SHIPPED_INI), programFile(u"dorrik.ini"_s)));
    QVERIFY(QFile::setPermissions(programFile(u"dorrik.ini"_s),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::ReadOther));
}

void TestDataFolder::userFolderIsInHome()
{
#ifndef Q_OS_LINUX
    QSKIP("the user's folder is in the home folder on Linux");
#endif
    QCOMPARE(DataFolder::userFolder(), m_home.path() + u"/.local/share/dorrik/"_s);
}

void TestDataFolder::programFolderRule_data()
{
    QTest::addColumn<bool>("programFolderWritable");
    QTest::newRow("a portable copy keeps its data beside the programs") << true;
    QTest::newRow("an installed package leaves the data to the user's folder") << false;
}

void TestDataFolder::programFolderRule()
{
    QFETCH(bool, programFolderWritable);
    std::optional<ReadOnlyPath> readOnly;
    if (!programFolderWritable) {
        readOnly.emplace(m_programFolder->path());
        if (!readOnly->isEffective())
            QSKIP("this platform gives no way to make a folder unwritable");
    }

    const QString dataFolder = DataFolder::forProgramFolder(m_programFolder->path());
    QCOMPARE(dataFolder, programFolderWritable ? programFolder() : DataFolder::userFolder());
    // Finding out wrote nothing anywhere.
    QCOMPARE(
        QDir(programFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{u"dorrik.ini"_s});
    QVERIFY(!QFile::exists(DataFolder::userFolder()));
}

void TestDataFolder::firstStartCopiesSettings()
{
    const QString userFolder = DataFolder::userFolder();
    QString problem;
    QVERIFY2(DataFolder::prepare(userFolder, programFolder(), &problem), qPrintable(problem));

    QCOMPARE(fileBytes(userFolder + u"dorrik.ini"_s), fileBytes(programFile(u"dorrik.ini"_s)));
#ifndef Q_OS_WIN
    QCOMPARE(ModeOf(userFolder), privateFolderMode);
    QCOMPARE(ModeOf(userFolder + u"dorrik.ini"_s), privateFileMode);
#endif
}

void TestDataFolder::laterStartKeepsUsersSettings()
{
    // The user's database can only be read with the key material of the user's own copy.
    const QString userFolder = DataFolder::userFolder();
    QVERIFY(QDir().mkpath(userFolder));
    writeFile(userFolder + u"dorrik.ini"_s, "; the user's own\n");
    writeFile(programFile(u"dorrik.ini"_s), "; a newer package's\n");

    QString problem;
    QVERIFY2(DataFolder::prepare(userFolder, programFolder(), &problem), qPrintable(problem));
    QCOMPARE(fileBytes(userFolder + u"dorrik.ini"_s), QByteArray("; the user's own\n"));
#ifndef Q_OS_WIN
    QCOMPARE(ModeOf(userFolder), privateFolderMode);
    QCOMPARE(ModeOf(userFolder + u"dorrik.ini"_s), privateFileMode);
#endif
}

void TestDataFolder::missingShippedSettingsIsReported()
{
    QVERIFY(QFile::remove(programFile(u"dorrik.ini"_s)));
    QString problem;
    QVERIFY(!DataFolder::prepare(DataFolder::userFolder(), programFolder(), &problem));
    QVERIFY2(problem.contains(QDir::toNativeSeparators(programFile(u"dorrik.ini"_s))),
             qPrintable(problem));
    QVERIFY(!QFile::exists(DataFolder::userFolder() + u"dorrik.ini"_s));
}

void TestDataFolder::programFolderNeedsNothing()
{
    QString problem;
    QVERIFY2(DataFolder::prepare(programFolder(), programFolder(), &problem), qPrintable(problem));
    QVERIFY(!QFile::exists(DataFolder::userFolder()));
}

void TestDataFolder::settingsArePrivateAfterFirstStart_data()
{
    QTest::addColumn<bool>("portable");
    QTest::addColumn<int>("mask");
    QTest::newRow("portable copy, umask 022") << true << 022;
    QTest::newRow("portable copy, umask 002") << true << 002;
    QTest::newRow("user's folder, umask 022") << false << 022;
    QTest::newRow("user's folder, umask 002") << false << 002;
}

// The settings file holds the store's connection; a copy of the programs brings it as readable
// as the umask of whoever copied it made it.
void TestDataFolder::settingsArePrivateAfterFirstStart()
{
#ifdef Q_OS_WIN
    QSKIP("the user's profile keeps files private on Windows");
#endif
    QFETCH(bool, portable);
    QFETCH(int, mask);
    const CreationMask creationMask(mask);
    const QByteArray shipped = fileBytes(programFile(u"dorrik.ini"_s));
    QVERIFY(QFile::remove(programFile(u"dorrik.ini"_s)));
    writeFile(programFile(u"dorrik.ini"_s), shipped);

    const QString dataFolder = portable ? programFolder() : DataFolder::userFolder();
    QString problem;
    QVERIFY2(DataFolder::prepare(dataFolder, programFolder(), &problem), qPrintable(problem));
    QCOMPARE(ModeOf(dataFolder + u"dorrik.ini"_s), privateFileMode);
}

void TestDataFolder::keepPrivate_data()
{
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QFile::Permissions>("before");
    QTest::addColumn<QFile::Permissions>("after");

    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                   QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions usual = readable | QFile::WriteOwner;
    const QFile::Permissions usualFolder =
        usual | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QTest::newRow("folder of the usual mode") << true << usualFolder << privateFolderMode;
    QTest::newRow("folder open to all") << true << all << privateFolderMode;
    QTest::newRow("write-protected folder stays so")
        << true << (usualFolder & ~QFile::WriteOwner) << (privateFolderMode & ~QFile::WriteOwner);
    QTest::newRow("file of the usual mode") << false << usual << privateFileMode;
    QTest::newRow("write-protected file stays so")
        << false << readable << QFile::Permissions(QFile::ReadOwner);
    QTest::newRow("private file stays as it is") << false << privateFileMode << privateFileMode;
}

void TestDataFolder::keepPrivate()
{
#ifdef Q_OS_WIN
    QSKIP("the user's profile keeps files private on Windows");
#endif
    QFETCH(bool, isFolder);
    QFETCH(QFile::Permissions, before);
    QFETCH(QFile::Permissions, after);
    const QString path = programFile(u"data"_s);
    if (isFolder)
        QVERIFY(QDir().mkdir(path));
    else
        writeFile(path, "consumer's address");
    QVERIFY(QFile::setPermissions(path, before));

    KeepPrivate(path);
    QCOMPARE(ModeOf(path), after);
    QVERIFY(QFile::setPermissions(path, privateFolderMode)); // so that the folder can be removed
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
