#include "store/accountregistry.h"
#include "store/buildsettings.h"
#include "store/parameters.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/programfolder.h"
#include "support/scriptrun.h"
#include "textutil/gbk.h"
#include "textutil/keymaterial.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

// The order import in the built program, driven by an operator script: the script waits for it,
// and a kill in the middle of it leaves the store whole with the account's old rows.
class TestImportRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scriptWaitsForTheImport();
    void killInTheMiddleKeepsTheOldRows();

private:
    [[nodiscard]] std::unique_ptr<Store> openStore() const;
    // An account "buyer01" chosen in the bought pane, with its old orders and another account's.
    void prepareStore();
    // A replace import file of `count` orders.
    [[nodiscard]] QString writeImportFile(int count) const;
    [[nodiscard]] QStringList buyerOrderIds() const;
    [[nodiscard]] static QString importSteps(const QString &path);

    std::unique_ptr<TestProgramFolder> m_folder;
};

namespace {
const QStringList oldOrderIds{u"old-1"_s, u"old-2"_s, u"old-3"_s,
                              u"old-4"_s, u"old-5"_s, u"old-6"_s};

// Whether another connection holds the file's write lock (a transaction under way).
bool writeLockHeld(const QString &databasePath)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const bool held = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return held;
}
} // namespace

void TestImportRun::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    prepareStore();
}

void TestImportRun::cleanup()
{
    m_folder.reset();
}

std::unique_ptr<Store> TestImportRun::openStore() const
{
    return m_folder->openStore();
}

void TestImportRun::prepareStore()
{
    const KeyMaterial keys = m_folder->keys();
    const std::unique_ptr<Store> store = m_folder->openStore();
    AccountRegistry accounts(*store, keys);
    accounts.add({0, Account::Buy, u"buyer01"_s, accounts.storedPasswordFor(u"secret"_s, {}, {}),
                  QString()});
    StoreQuery query(*store);
    SetParameter(query, LastBuyAccountParameter, u"buyer01"_s);
    for (const QString &owner : {u"buyer01"_s, u"someone-else"_s}) {
        for (const QString &id : oldOrderIds) {
            query.ClearSql();
            query.AddSqlLine(u"Insert Into TB_Order_Source(doctype,nick,trade_status,bizOrderId,"
                             "dealtime,addr)"_s);
            query.AddSqlLine(u"select 0,?,1,?,getdate(),'杭州市'"_s);
            query.BindTexts({owner, id});
            query.ExecuteStatement();
        }
    }
}

QString TestImportRun::writeImportFile(int count) const
{
    QString text =
        u"订单号(买),订单号(卖),发货方式,物流公司,运单号码,收货地址,收货人,手机,电话\r\n"_s;
    for (int number = 0; number < count; ++number)
        text +=
            u"2%1,3%1,快递,韵达快递,YD%1,浙江省杭州市西湖区文三路%1号,张三,13800000000,\r\n"_s.arg(
                number, 8, 10, QChar(u'0'));
    const QString path = m_folder->filePath(u"orders.csv"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ToGbk(text)) < 0)
        qFatal("cannot write the import file");
    return path;
}

QStringList TestImportRun::buyerOrderIds() const
{
    const std::unique_ptr<Store> store = openStore();
    StoreQuery query(*store);
    query.AddSqlLine(
        u"select bizOrderId from TB_Order_Source where nick='buyer01' order by uniqid"_s);
    query.OpenQuery();
    QStringList ids;
    for (; !query.AtEnd(); query.NextRow())
        ids.append(query.FieldText(u"bizOrderId"_s));
    return ids;
}

QString TestImportRun::importSteps(const QString &path)
{
    return u"wait-idle\n"
           u"expect _Users_SRC buyer01\n"
           u"file "_s +
           path +
           u"\n"
           u"answer yes\n"
           u"answer ok\n"
           u"click N3\n"
           u"wait-idle 300\n"
           u"quit\n"_s;
}

void TestImportRun::scriptWaitsForTheImport()
{
    const ProgramRun run =
        RunScriptInProgram(*m_folder, importSteps(writeImportFile(20000)), 300000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // The script quit only after the import had ended.
    QVERIFY2(run.output.endsWith(u"box\t提示\t完成导入数据,请确认. 共 20000 项,请确认\tok\n"_s),
             qPrintable(run.output));
    const QStringList ids = buyerOrderIds();
    QCOMPARE(ids.size(), 20000);
    QCOMPARE(ids.constFirst(), u"200000000"_s);
}

void TestImportRun::killInTheMiddleKeepsTheOldRows()
{
    // The import's transaction holds the file's write lock while it writes; the start-up's own
    // statements hold it for a moment only. The program is killed once the lock has been held for
    // a while, and while it still is.
    const QString databasePath = Store::databasePath(m_folder->path());
    QElapsedTimer held;
    bool killedWriting = false;
    const auto writingAWhile = [&] {
        if (!writeLockHeld(databasePath))
            held.invalidate();
        else if (!held.isValid())
            held.start();
        // Asked again until the killed program is gone, by when the lock has gone too.
        killedWriting = killedWriting || (held.isValid() && held.elapsed() >= 500);
        return killedWriting;
    };
    const ProgramRun killed =
        RunScriptInProgram(*m_folder, importSteps(writeImportFile(200000)), 180000, writingAWhile);
    QVERIFY2(killedWriting, qPrintable(killed.output + killed.errors));
    QCOMPARE(killed.exitCode, -1);
    QVERIFY2(!killed.output.contains(u"完成导入数据"_s), qPrintable(killed.output));

    // The program starts again on the file, and the file holds exactly what it held before.
    const ProgramRun restart = RunScriptInProgram(*m_folder, u"wait-idle\nquit\n"_s, 120000);
    QVERIFY2(restart.exitCode == 0, qPrintable(restart.errors));
    {
        const std::unique_ptr<Store> store = openStore();
        StoreQuery query(*store);
        query.AddSqlLine(u"PRAGMA integrity_check"_s);
        query.OpenQuery();
        QCOMPARE(query.FieldAt(0).text(), u"ok"_s);
        QCOMPARE(query.RowCount(), 1);
        query.ClearSql();
        query.AddSqlLine(u"select count(*) from TB_Order_Source"_s);
        query.OpenQuery();
        QCOMPARE(query.FieldAt(0).text(), QString::number(2 * oldOrderIds.size()));
    }
    QCOMPARE(buyerOrderIds(), oldOrderIds);
}

QTEST_GUILESS_MAIN(TestImportRun)
#include "tst_importrun.moc"
