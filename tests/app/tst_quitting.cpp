#include "store/accountregistry.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/mainwindowstart.h"
#include "support/programfolder.h"
#include "support/scriptrun.h"
#include "support/simulator.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const SimAccount buyer{u"buyer01"_s, u"buy-secret"_s, u"buyer01"_s, SimAccount::Kind::Buy, false};
const SimAccount seller{u"seller01"_s, u"sell-secret"_s, u"seller01"_s, SimAccount::Kind::Sell,
                        false};

// The run a row quits in the middle of.
enum class Run { Login, Download, Shipping, Refresh, Import };

// Rows the store holds before the program starts.
constexpr int refreshRows = 150000;
constexpr int importLines = 60000;

QString time(int hoursAgo)
{
    return QDateTime::currentDateTime()
        .addSecs(-3600 * hoursAgo)
        .toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

SimOrder marketOrder(const QString &number, const SimAccount &buyerAccount,
                     const QString &sellerNick, int status, int hoursAgo)
{
    SimOrder order;
    order.bizOrderId = number;
    order.buyerNick = buyerAccount.nick;
    order.sellerNick = sellerNick;
    order.status = status;
    order.dealTime = QDateTime::currentDateTime().addSecs(-3600 * hoursAgo);
    order.consignTime = order.dealTime.addSecs(1800);
    order.itemTitle = u"测试宝贝"_s;
    order.realPrice = u"30.00"_s;
    order.postFee = u"10.00"_s;
    order.logisticsType = u"快递"_s;
    order.logisticsCompany = u"顺丰速运"_s;
    order.logisticsId = u"SF"_s + number;
    order.address = u"张三，13800138001，浙江省 杭州市 文三路 1号，310000"_s;
    return order;
}
} // namespace

Q_DECLARE_METATYPE(Run)

// Quitting the built program while each kind of run is in the middle of its work: the process
// ends within five seconds of the quit, with the store intact and holding what the run had
// committed (none of them commits before its end), whichever way the operator quits.
class TestQuitting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void quitWhileARunWorks_data();
    void quitWhileARunWorks();
    void killWhileARunWaits_data();
    void killWhileARunWaits();

private:
    void seedStore();
    void writeImportFile(const QString &path) const;
    // Stands in for the updater: notes how many open handles of this folder's database the
    // programs still hold when it starts.
    void writeFakeUpdater() const;
    [[nodiscard]] static QStringList column(Store &store, const QString &statement);
    // Asks the simulator to leave "path?query part" unanswered.
    void addSlowPage(const QString &slowPage);
    // The store is whole and holds what it held before the program started.
    void verifyStoreAsSeeded();

    std::unique_ptr<MarketSimulator> m_simulator;
    std::unique_ptr<TestProgramFolder> m_folder;
};

void TestQuitting::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    MarketData data;
    data.accounts = {buyer, seller};
    data.orders = {marketOrder(u"7001"_s, buyer, u"供货商A"_s, 1, 1),
                   marketOrder(u"7002"_s, buyer, u"供货商A"_s, 1, 2),
                   marketOrder(u"7003"_s, buyer, u"供货商A"_s, 1, 3),
                   marketOrder(u"8001"_s, buyer, seller.nick, 2, 1),
                   marketOrder(u"8002"_s, buyer, seller.nick, 2, 2)};
    m_simulator->marketplace().setInitialData(data);
}

void TestQuitting::init()
{
    m_simulator->marketplace().reset();
    m_folder = std::make_unique<TestProgramFolder>(m_simulator->origin());
    QVERIFY(m_folder->isValid());
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    writeFakeUpdater();
    seedStore();
}

void TestQuitting::cleanup()
{
    m_folder.reset();
}

void TestQuitting::cleanupTestCase()
{
    m_simulator.reset();
}

QStringList TestQuitting::column(Store &store, const QString &statement)
{
    StoreQuery query(store);
    query.AddSqlLine(statement);
    query.OpenQuery();
    QStringList values;
    for (; !query.AtEnd(); query.NextRow())
        values.append(query.FieldAt(0).text());
    return values;
}

void TestQuitting::seedStore()
{
    const KeyMaterial keys = m_folder->keys();
    std::unique_ptr<Store> store = m_folder->openStore();
    // buyer02 has no orders on the marketplace, but many in the store: choosing it refreshes them.
    const SimAccount otherBuyer{u"buyer02"_s, u"pw"_s, u"buyer02"_s, SimAccount::Kind::Buy, false};
    for (const SimAccount &account : {buyer, otherBuyer, seller}) {
        StoreAccount(*store, keys,
                     account.kind == SimAccount::Kind::Sell ? Account::Sell : Account::Buy,
                     account.name, account.password);
    }
    StoreQuery query(*store);
    // Two bought orders of the download's range, and two sold orders ready to ship.
    for (const auto &[number, hoursAgo] : {std::pair{u"old-1"_s, 5}, std::pair{u"old-2"_s, 6}}) {
        query.ClearSql();
        query.AddSqlLine(u"Insert Into TB_Order_Source(doctype,nick,trade_status,bizOrderId,"
                         u"dealtime,real_price,post_fee)"_s);
        query.AddSqlLine(u"select 0,'buyer01',1,'%1','%2',1,0"_s.arg(number, time(hoursAgo)));
        query.ExecuteStatement();
    }
    for (const auto &[number, hoursAgo] : {std::pair{u"8001"_s, 1}, std::pair{u"8002"_s, 2}}) {
        query.ClearSql();
        query.AddSqlLine(u"Insert Into TB_Order_Object(doctype,nick,trade_status,bizOrderId,"
                         u"dealtime,real_price,post_fee,logistics_type,logistics_company,"
                         u"logistics_id,addr,seller_nick)"_s);
        query.AddSqlLine(u"select 0,'buyer01',2,'%1','%2',30,10,'快递','顺丰速运','SF%1',"
                         u"'地址','seller01'"_s.arg(number, time(hoursAgo)));
        query.ExecuteStatement();
    }
    // Many bought orders of the other buyer, for a refresh that takes a while.
    query.ClearSql();
    query.AddSqlLine(u"Insert Into TB_Order_Source(doctype,nick,trade_status,bizOrderId,dealtime,"
                     u"real_price,post_fee,addr)"_s);
    query.AddSqlLine(
        u"with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"_s.arg(
            refreshRows));
    query.AddSqlLine(u"select 0,'buyer02',1,'R' || i,'%1',1,0,'浙江省 杭州市 文三路 ' || i || '号' "
                     u"from n"_s.arg(time(4)));
    query.ExecuteStatement();
}

void TestQuitting::writeImportFile(const QString &path) const
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray text = "订单号,关联订单号,发货方式,物流公司,运单号,收货地址,收货人,手机,电话\r\n";
    for (int line = 1; line < importLines; ++line) {
        text += QStringLiteral(
                    "I%1,,快递,顺丰速运,SF%1,浙江省 杭州市 文三路 %1号,张三,13800138001,\r\n")
                    .arg(line)
                    .toUtf8();
    }
    QVERIFY(file.write(text) == text.size());
}

void TestQuitting::writeFakeUpdater() const
{
    const QString database = m_folder->filePath(u"TBData/TBDataQZ.db"_s);
    QFile updater(m_folder->filePath(u"Update"_s));
    QVERIFY(updater.open(QIODevice::WriteOnly));
    updater.write(
        QStringLiteral("#!/bin/sh\n"
                       "n=0\n"
                       "for fd in /proc/[0-9]*/fd/*; do\n"
                       "  [ \"$(readlink \"$fd\" 2>/dev/null)\" = \"%1\" ] && n=$((n+1))\n"
                       "done\n"
                       "echo $n > \"%2\"\n")
            .arg(database, m_folder->filePath(u"updater-started"_s))
            .toUtf8());
    updater.close();
    QVERIFY(updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

namespace {
const QString logInAsBuyer = u"click _LoginSource\n"
                             u"expect-within 60 _LoginSource 注销登录\n"
                             u"click _Cancel\n"_s;
const QString logInAsSeller = u"click _LoginObject\n"
                              u"expect-within 60 _LoginObject 注销登录\n"
                              u"click _Cancel\n"_s;
// A download whose second detail page does not answer.
const QString slowDownloadPage = u"/trade/detail/trade_item_detail.htm?bizOrderId=7002"_s;
const QString download = logInAsBuyer + u"answer yes\n"
                                        u"click _GetOrders_Source\n"
                                        u"expect-within 60 _lblCaption 正在下载订单...(2/3)\n"_s;
// A batch whose first consign page does not answer.
const QString slowConsignPage = u"/user/consign.htm"_s;
const QString shipping = logInAsSeller + u"answer yes\n"
                                         u"click _Send\n"_s;
} // namespace

void TestQuitting::addSlowPage(const QString &slowPage)
{
    const qsizetype question = slowPage.indexOf(u'?');
    m_simulator->marketplace().addSlowPage(slowPage.left(question),
                                           question < 0 ? QString() : slowPage.mid(question + 1));
}

void TestQuitting::verifyStoreAsSeeded()
{
    std::unique_ptr<Store> store = m_folder->openStore();
    QCOMPARE(column(*store, u"PRAGMA integrity_check"_s), QStringList{u"ok"_s});
    // Nothing was committed: a login and a refresh write nothing, the download had not read its
    // last page, no shipment was confirmed, and the import lands whole or not at all.
    QCOMPARE(column(*store, u"select bizOrderId from TB_Order_Source where nick='buyer01' "
                            u"order by bizOrderId"_s),
             (QStringList{u"old-1"_s, u"old-2"_s}));
    QCOMPARE(column(*store, u"select trade_status from TB_Order_Object order by bizOrderId"_s),
             (QStringList{u"2"_s, u"2"_s}));
    QCOMPARE(column(*store, u"select count(*) from TB_Order_Source where nick='buyer02'"_s),
             QStringList{QString::number(refreshRows)});
}

void TestQuitting::quitWhileARunWorks_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("slowPage"); // a path and a query part, or nothing
    QTest::addColumn<QString>("steps");    // "QUIT" marks the quit

    QTest::newRow("login, closing the window")
        << Run::Login << u"/my_taobao.htm"_s
        << u"click _LoginSource\n"
           u"expect-within 60 _lblCaption 正在验证中...(buyer01)\n"
           u"pause 2\n"
           u"QUIT quit\n"_s;
    QTest::newRow("download, the tray's 退出软件") << Run::Download << slowDownloadPage
                                                   << download + u"pause 2\n"
                                                                 u"QUIT click _TrayExit\n"_s;
    QTest::newRow("shipping, 退出(&X)") << Run::Shipping << slowConsignPage
                                        << shipping + u"pause 3\n"
                                                      u"QUIT click X1\n"_s;
    // The refresh and the import run inside their step: the next steps come while they work.
    QTest::newRow("refresh, 在线升级") << Run::Refresh << QString()
                                       << u"set _Users_SRC buyer02\n"
                                          u"answer yes\n"
                                          u"QUIT click U1\n"_s;
    QTest::newRow("import, 退出(&X)") << Run::Import << QString()
                                      << u"file import.csv\n"
                                         u"answer yes\n"
                                         u"click N3\n"
                                         u"QUIT click X1\n"_s;
}

void TestQuitting::quitWhileARunWorks()
{
    QFETCH(Run, run);
    QFETCH(QString, slowPage);
    QFETCH(QString, steps);

    if (!slowPage.isEmpty())
        addSlowPage(slowPage);
    if (run == Run::Import) {
        writeImportFile(m_folder->filePath(u"import.csv"_s));
        steps.replace(u"import.csv"_s, m_folder->filePath(u"import.csv"_s));
    }
    // The step before the quit leaves a file whose time tells when the quit came.
    const QString quitMark = m_folder->filePath(u"quit-mark.txt"_s);
    steps.replace(u"QUIT "_s, u"dump _RzListViewSource "_s + quitMark + u'\n');

    const ProgramRun program = RunScriptInProgram(*m_folder, steps, 180000);
    QVERIFY2(program.exitCode == 0, qPrintable(program.errors));

    // The run was under way when the quit came, and the program ended within 5 s of it.
    QVERIFY(QFileInfo::exists(quitMark));
    const qint64 quitAt = QFileInfo(quitMark).lastModified().toMSecsSinceEpoch();
    if (!slowPage.isEmpty()) {
        const qint64 slowAt = m_simulator->marketplace().firstSlowRequestAt();
        QVERIFY2(slowAt > 0 && slowAt <= quitAt,
                 "the quit came before the slow page was asked for");
    }
    QVERIFY2(program.endedAt - quitAt < 5000,
             qPrintable(u"ended %1 ms after the quit"_s.arg(program.endedAt - quitAt)));

    verifyStoreAsSeeded();

    // Only the online upgrade starts the updater, and only once the program has let go of its
    // database.
    QFile updaterStarted(m_folder->filePath(u"updater-started"_s));
    if (run == Run::Refresh) {
        QTRY_VERIFY_WITH_TIMEOUT(updaterStarted.exists(), 60000);
        QVERIFY(updaterStarted.open(QIODevice::ReadOnly));
        QCOMPARE(updaterStarted.readAll().trimmed(), QByteArray("0"));
    } else {
        QVERIFY(!updaterStarted.exists());
    }
}

void TestQuitting::killWhileARunWaits_data()
{
    QTest::addColumn<QString>("slowPage");
    QTest::addColumn<QString>("steps");

    // The download has read its first order, not stored yet; the batch has not posted.
    QTest::newRow("download") << slowDownloadPage << download;
    QTest::newRow("shipping") << slowConsignPage << shipping;
}

// The program killed (SIGKILL) while a run waits for a page: nothing half-written is left.
void TestQuitting::killWhileARunWaits()
{
    QFETCH(QString, slowPage);
    QFETCH(QString, steps);
    addSlowPage(slowPage);

    const ProgramRun program =
        RunScriptInProgram(*m_folder, steps + u"wait-idle 120\n"_s, 180000,
                           [this] { return m_simulator->marketplace().firstSlowRequestAt() > 0; });
    QCOMPARE(program.exitCode, -1);
    verifyStoreAsSeeded();
    std::unique_ptr<Store> store = m_folder->openStore();
    QCOMPARE(column(*store, u"select count(*) from TB_Ship_Journal where state='posting'"_s),
             QStringList{u"0"_s});
}

QTEST_MAIN(TestQuitting)
#include "tst_quitting.moc"
