#include "store/store.h"
#include "store/storequery.h"
#include "support/programfolder.h"
#include "support/scriptrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The check of the database file in the built program: after a clean end it comes once the
// first screen shows, after a crash before it; a damage it finds stops the program before the
// file is written.
class TestStoreCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cleanEndLeavesTheCheckForAfterTheFirstScreen();
    void damageFoundAfterTheFirstScreenEndsTheProgramUnwritten();
    void killedProgramHasTheFileCheckedBeforeTheFirstScreen();

private:
    [[nodiscard]] QString databasePath() const { return Store::databasePath(m_folder->path()); }
    [[nodiscard]] QByteArray databaseBytes() const;
    // Many pages of sold orders, stored by a program that ends cleanly.
    void addManyRows();
    // A page near the end of the file overwritten, as by a failing disk, with no program on it.
    void overwriteAPage();

    std::unique_ptr<TestProgramFolder> m_folder;
};

void TestStoreCheck::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    // The first start makes the store and the installation's key, and ends cleanly.
    const ProgramRun first = RunScriptInProgram(*m_folder, u"quit\n"_s, 120000);
    QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
    QVERIFY(QFileInfo::exists(databasePath()));
}

void TestStoreCheck::cleanup()
{
    m_folder.reset();
}

QByteArray TestStoreCheck::databaseBytes() const
{
    QFile file(databasePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestStoreCheck::addManyRows()
{
    const std::unique_ptr<Store> store = m_folder->openStore();
    StoreQuery query(*store);
    query.AddSqlLine(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n"
                     " WHERE i<3000) INSERT INTO TB_Order_Object(addr,match_mobile)"
                     " SELECT 'address ' || i, '' FROM n"_s);
    query.ExecuteStatement();
}

void TestStoreCheck::overwriteAPage()
{
    QFile file(databasePath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    QVERIFY(file.seek(file.size() - 3 * pageSize));
    QCOMPARE(file.write(QByteArray(pageSize, '\x55')), pageSize);
}

void TestStoreCheck::cleanEndLeavesTheCheckForAfterTheFirstScreen()
{
    const QString marker = Store::openMarkerPath(databasePath());
    QVERIFY(!QFileInfo::exists(marker));
    // While the program runs its marker is there; the script's first step finds the first screen.
    const QString shown = m_folder->filePath(u"shown"_s);
    bool markedWhileShown = false;
    const ProgramRun run = RunScriptInProgram(
        *m_folder, u"dump _RzListViewSource %1\npause 2\nquit\n"_s.arg(shown), 120000, [&] {
            markedWhileShown =
                markedWhileShown || (QFileInfo::exists(shown) && QFileInfo::exists(marker));
            return false;
        });
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY(!run.output.contains(u"box\t"_s));
    QVERIFY(markedWhileShown);
    QVERIFY(!QFileInfo::exists(marker));
}

void TestStoreCheck::damageFoundAfterTheFirstScreenEndsTheProgramUnwritten()
{
    addManyRows();
    overwriteAPage();
    const QByteArray before = databaseBytes();

    // The window opens; the check beside it finds the damage, says so as the start would have,
    // and ends the program.
    const ProgramRun run = RunScriptInProgram(*m_folder, u"answer ok\npause 30\nquit\n"_s, 120000);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(u"box\t错误\t无法打开数据库文件 %1: 文件已损坏: "_s.arg(
                 QDir::toNativeSeparators(databasePath()))),
             qPrintable(run.output + run.errors));
    QCOMPARE(databaseBytes(), before);

    // The marker stays: the next start checks the file before its first screen and refuses it.
    QVERIFY(QFileInfo::exists(Store::openMarkerPath(databasePath())));
    const ProgramRun again = RunScriptInProgram(*m_folder, u"quit\n"_s, 120000);
    QCOMPARE(again.exitCode, 1);
    const QString said = again.output + again.errors;
    QVERIFY2(said.contains(u"文件已损坏"_s), qPrintable(said));
    QCOMPARE(databaseBytes(), before);
}

void TestStoreCheck::killedProgramHasTheFileCheckedBeforeTheFirstScreen()
{
    addManyRows();
    // Killed once its first screen shows: its marker stays.
    const QString shown = m_folder->filePath(u"shown"_s);
    const ProgramRun killed =
        RunScriptInProgram(*m_folder, u"dump _RzListViewSource %1\npause 60\n"_s.arg(shown), 120000,
                           [&shown] { return QFileInfo::exists(shown); });
    QCOMPARE(killed.exitCode, -1);
    QVERIFY(QFileInfo::exists(Store::openMarkerPath(databasePath())));

    overwriteAPage();
    const QByteArray before = databaseBytes();
    const ProgramRun next = RunScriptInProgram(*m_folder, u"quit\n"_s, 120000);
    QCOMPARE(next.exitCode, 1);
    const QString said = next.output + next.errors;
    QVERIFY2(said.contains(u"文件已损坏"_s), qPrintable(said));
    QCOMPARE(databaseBytes(), before);
}

QTEST_MAIN(TestStoreCheck)
#include "tst_storecheck.moc"
