#include "base/side.h"
#include "download/downloadplan.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/teststore.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr Side bought = Side::Bought;
constexpr Side sold = Side::Sold;

// One stored row, as the plan reads it.
struct Row
{
    Side mode = bought;
    QString owner = u"buyer01"_s;
    QString dealtime = u"2024-03-05 10:00:00"_s;
    int doctype = 0;
    int status = 2;
    QString consignTime; // empty for null
    QString logisticsType = u"快递"_s;
    QString logisticsId;
};
} // namespace

Q_DECLARE_METATYPE(Row)

// Which detail pages a run reads, from the rows a real store file holds.
class TestDownloadPlan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsWhatTheStoredRowCannotTell_data();
    void readsWhatTheStoredRowCannotTell();
    void replacesOnlyWhatTheListAskedFor_data();
    void replacesOnlyWhatTheListAskedFor();
    void replacementOnEitherEngine_data();
    void replacementOnEitherEngine();
    void numberThatTwoLinksGiveKeepsNeither();
    void refundChangeKeepsTheRowAndWritesTheListsState_data();
    void refundChangeKeepsTheRowAndWritesTheListsState();

private:
    void insert(const Row &row, const QString &bizOrderId);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Store> m_store;
};

void TestDownloadPlan::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_store = OpenFreshStore(*m_folder);
}

void TestDownloadPlan::cleanup()
{
    m_store.reset();
    m_folder.reset();
}

void TestDownloadPlan::insert(const Row &row, const QString &bizOrderId)
{
    StoreQuery query(*m_store);
    query.AddSqlLine(u"Insert Into "_s + OrderTable(row.mode) +
                     u"(doctype,nick,seller_nick,trade_status,bizOrderId,dealtime,consign_time,"
                     u"logistics_type,logistics_id) Values (?,?,?,?,?,?,?,?,?)"_s);
    query.BindText(1, QString::number(row.doctype));
    query.BindText(2, row.mode == bought ? row.owner : u"顾客"_s);
    query.BindText(3, row.mode == sold ? row.owner : u"供货商"_s);
    query.BindText(4, QString::number(row.status));
    query.BindText(5, bizOrderId);
    query.BindText(6, row.dealtime);
    if (!row.consignTime.isEmpty())
        query.BindText(7, row.consignTime);
    query.BindText(8, row.logisticsType);
    query.BindText(9, row.logisticsId);
    query.ExecuteStatement();
}

void TestDownloadPlan::readsWhatTheStoredRowCannotTell_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<Row>("row");
    QTest::addColumn<int>("listStatus");
    QTest::addColumn<bool>("linkCarriesTheNumber");
    QTest::addColumn<bool>("read");

    const QString shippedAt = u"2024-03-06 09:00:00"_s;
    Row paid;
    Row shipped;
    shipped.status = 1;
    shipped.consignTime = shippedAt;
    shipped.logisticsId = u"YT1001"_s;

    QTest::newRow("not stored") << false << paid << 2 << true << true;
    QTest::newRow("same state") << true << paid << 2 << true << false;
    QTest::newRow("state changed") << true << paid << 1 << true << true;
    QTest::newRow("shipped with its time and waybill") << true << shipped << 1 << true << false;
    Row noWaybill = shipped;
    noWaybill.logisticsId.clear();
    QTest::newRow("shipped, no waybill yet") << true << noWaybill << 1 << true << true;
    Row virtualGoods = noWaybill;
    virtualGoods.logisticsType = u"虚拟物品"_s;
    QTest::newRow("shipped as virtual goods") << true << virtualGoods << 1 << true << false;
    Row markedByTheBatch = shipped;
    markedByTheBatch.mode = sold;
    markedByTheBatch.owner = u"seller01"_s;
    markedByTheBatch.consignTime.clear();
    QTest::newRow("marked shipped by the batch, no time")
        << true << markedByTheBatch << 1 << true << true;
    Row soldShipped = shipped;
    soldShipped.mode = sold;
    soldShipped.owner = u"seller01"_s;
    QTest::newRow("sold, shipped") << true << soldShipped << 1 << true << false;
    Row mall = paid;
    mall.doctype = 1;
    mall.status = 5;
    QTest::newRow("mall layout, completed") << true << mall << 5 << true << false;
    Row imported = paid;
    imported.doctype = 2;
    QTest::newRow("imported") << true << imported << 2 << true << true;
    Row otherAccount = paid;
    otherAccount.owner = u"buyer02"_s;
    QTest::newRow("another account's") << true << otherAccount << 2 << true << true;
    Row dayBefore = paid;
    dayBefore.dealtime = u"2024-02-29 23:59:59"_s;
    QTest::newRow("the day before the range") << true << dayBefore << 2 << true << true;
    Row lastSecond = paid;
    lastSecond.dealtime = u"2024-03-10 23:59:59"_s;
    QTest::newRow("the range's last second") << true << lastSecond << 2 << true << false;
    QTest::newRow("link without the number") << true << paid << 2 << false << true;
}

void TestDownloadPlan::readsWhatTheStoredRowCannotTell()
{
    QFETCH(bool, stored);
    QFETCH(Row, row);
    QFETCH(int, listStatus);
    QFETCH(bool, linkCarriesTheNumber);
    QFETCH(bool, read);

    // The row of another order of the range stays whatever happens to this one.
    Row other;
    other.mode = row.mode;
    other.owner = row.mode == bought ? u"buyer01"_s : u"seller01"_s;
    insert(other, u"900"_s);
    if (stored)
        insert(row, u"901"_s);

    StoreQuery query(*m_store);
    const OrderRange range{row.mode, QDate(2024, 3, 1), QDate(2024, 3, 10), other.owner};
    const QString url = u"http://trade.example/trade/detail/trade_item_detail.htm?"_s +
                        (linkCarriesTheNumber ? u"bizOrderId=901"_s : u"id=901"_s);
    const DownloadPlan plan =
        PlanDetailReads({{url, linkCarriesTheNumber ? u"901"_s : QString(), listStatus, {}},
                         {u"http://trade.example/x?bizOrderId=900"_s, u"900"_s, 2, {}}},
                        ReadStoredOrders(query, range));
    QCOMPARE(plan.detailUrls, read ? QStringList{url} : QStringList{});
    QCOMPARE(plan.keptRows, read ? QList<qint64>{1} : (QList<qint64>{2, 1}));
}

void TestDownloadPlan::replacesOnlyWhatTheListAskedFor_data()
{
    QTest::addColumn<int>("doctype");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("listComplete");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("pairingPassedOn");

    // The run asked for "买家已付款" (2) only.
    QTest::newRow("paid, shown") << 0 << 2 << true << false << true << true << false;
    QTest::newRow("paid, shown and kept") << 0 << 2 << true << true << true << false << false;
    QTest::newRow("paid, no longer shown") << 0 << 2 << false << false << true << true << false;
    QTest::newRow("paid, not shown on a list cut short")
        << 0 << 2 << false << false << false << false << false;
    QTest::newRow("mall layout, paid, no longer shown")
        << 1 << 2 << false << false << true << true << false;
    QTest::newRow("shipped, not shown") << 0 << 1 << false << false << true << false << false;
    QTest::newRow("closed, not shown") << 0 << 4 << false << false << true << false << false;
    QTest::newRow("unknown state, not shown")
        << 0 << -1 << false << false << true << false << false;
    QTest::newRow("shipped, shown paid now") << 0 << 1 << true << false << true << true << false;
    QTest::newRow("imported, shown") << 2 << 2 << true << false << true << true << true;
    QTest::newRow("imported, not shown") << 2 << 2 << false << false << true << false << false;
    QTest::newRow("imported shipped, shown paid now")
        << 2 << 1 << true << false << true << true << true;
}

void TestDownloadPlan::replacesOnlyWhatTheListAskedFor()
{
    QFETCH(int, doctype);
    QFETCH(int, status);
    QFETCH(bool, shown);
    QFETCH(bool, kept);
    QFETCH(bool, listComplete);
    QFETCH(bool, deleted);
    QFETCH(bool, pairingPassedOn);

    const OrderPairing pairing{u"B1"_s, u"快递"_s, u"圆通速递"_s, u"YT1"_s};
    StoredOrder row;
    row.uniqid = 7;
    row.bizOrderId = u"901"_s;
    row.doctype = doctype;
    row.statusCode = status;
    row.pairing = pairing;
    // Another order's row, of the same state and shown: it goes whatever happens to this one.
    StoredOrder other = row;
    other.uniqid = 8;
    other.bizOrderId = u"902"_s;
    other.doctype = 0;
    other.statusCode = 2;

    QSet<QString> shownOrders{u"902"_s};
    if (shown)
        shownOrders.insert(u"901"_s);
    const RangeReplacement replacement = PlanRangeReplacement(
        {row, other}, shownOrders, {2}, kept ? QList<qint64>{7} : QList<qint64>{}, listComplete);
    QCOMPARE(replacement.deletedRows, deleted ? (QList<qint64>{7, 8}) : QList<qint64>{8});
    QCOMPARE(replacement.pairings, pairingPassedOn
                                       ? (QHash<QString, OrderPairing>{{u"901"_s, pairing}})
                                       : (QHash<QString, OrderPairing>{}));
}

void TestDownloadPlan::replacementOnEitherEngine_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// The statements of a replacement: the rows read, the rows deleted, the pairing passed on.
void TestDownloadPlan::replacementOnEitherEngine()
{
    QFETCH(QString, backend);
    TestStore test(backend);
    Store &store = *test.store;
    const QDate day(2024, 3, 5);
    // Imported long after the range, with its pairing.
    InsertOrder(store, sold,
                {{u"seller_nick"_s, u"seller01"_s},
                 {u"bizOrderId"_s, u"301"_s},
                 {u"doctype"_s, 2},
                 {u"dealtime"_s, u"2024-06-01 08:00:00"_s},
                 {u"bizOrderId_fk"_s, u"B301"_s},
                 {u"logistics_type"_s, u"快递"_s},
                 {u"logistics_company"_s, u"圆通速递"_s},
                 {u"logistics_id"_s, u"YT-B301"_s}},
                day);
    InsertOrder(
        store, sold,
        {{u"seller_nick"_s, u"seller01"_s}, {u"bizOrderId"_s, u"302"_s}, {u"trade_status"_s, 1}},
        day);
    InsertOrder(store, sold, {{u"seller_nick"_s, u"seller01"_s}, {u"bizOrderId"_s, u"paid-then"_s}},
                day);
    InsertOrder(store, sold, {{u"seller_nick"_s, u"seller02"_s}, {u"bizOrderId"_s, u"301"_s}}, day);

    StoreQuery query(store);
    const OrderRange range{sold, QDate(2024, 3, 1), QDate(2024, 3, 10), u"seller01"_s};
    const QList<StoredOrder> rows = ReadStoredRows(query, range);
    QStringList numbers;
    for (const StoredOrder &row : rows)
        numbers.append(row.bizOrderId);
    QCOMPARE(numbers, (QStringList{u"301"_s, u"302"_s, u"paid-then"_s}));
    const RangeReplacement replacement = PlanRangeReplacement(rows, {u"301"_s}, {2}, {}, true);
    DeleteOrderRows(query, sold, replacement.deletedRows);
    // The order as its detail page gives it: no pairing, no waybill yet.
    InsertOrder(store, sold,
                {{u"seller_nick"_s, u"seller01"_s},
                 {u"bizOrderId"_s, u"301"_s},
                 {u"logistics_type"_s, u"快递"_s},
                 {u"logistics_id"_s, u""_s}},
                day);
    KeepPairings(query, range, replacement.pairings);

    const QStringList stored =
        SelectedRows(store, u"select seller_nick,bizOrderId,doctype,bizOrderId_fk,"
                            u"logistics_company,logistics_id from TB_Order_Object"
                            u" order by seller_nick,bizOrderId"_s);
    QCOMPARE(stored, (QStringList{u"seller01|301|0|B301|圆通速递|YT-B301"_s, u"seller01|302|0|||"_s,
                                  u"seller02|301|0|||"_s}));
}

void TestDownloadPlan::numberThatTwoLinksGiveKeepsNeither()
{
    insert(Row(), u"2200000001"_s);
    StoreQuery query(*m_store);
    const OrderRange range{bought, QDate(2024, 3, 1), QDate(2024, 3, 10), u"buyer01"_s};
    const QString first = u"http://mall.example/detail/orderdetail.htm?uid=2200000001&o=a1"_s;
    const QString second = u"http://mall.example/detail/orderdetail.htm?uid=2200000001&o=a2"_s;
    const DownloadPlan plan =
        PlanDetailReads({{first, u"2200000001"_s, 2, {}}, {second, u"2200000001"_s, 2, {}}},
                        ReadStoredOrders(query, range));
    QCOMPARE(plan.detailUrls, (QStringList{first, second}));
    QVERIFY(plan.keptRows.isEmpty());
}

QTEST_MAIN(TestDownloadPlan)
#include "tst_downloadplan.moc"

void TestDownloadPlan::refundChangeKeepsTheRowAndWritesTheListsState_data()
{
    replacementOnEitherEngine_data();
}

// A refund that starts or ends changes what the list shows, not what the detail page tells.
void TestDownloadPlan::refundChangeKeepsTheRowAndWritesTheListsState()
{
    QFETCH(QString, backend);
    TestStore test(backend);
    Store &store = *test.store;
    const QDate day(2024, 3, 5);
    InsertOrder(store, sold, {{u"seller_nick"_s, u"seller01"_s}, {u"bizOrderId"_s, u"401"_s}}, day);
    InsertOrder(store, sold,
                {{u"seller_nick"_s, u"seller01"_s},
                 {u"bizOrderId"_s, u"402"_s},
                 {u"refund_state"_s, u"退款中"_s}},
                day);
    InsertOrder(store, sold, {{u"seller_nick"_s, u"seller01"_s}, {u"bizOrderId"_s, u"403"_s}}, day);
    InsertOrder(store, sold, {{u"seller_nick"_s, u"seller02"_s}, {u"bizOrderId"_s, u"401"_s}}, day);

    StoreQuery query(store);
    const OrderRange range{sold, QDate(2024, 3, 1), QDate(2024, 3, 10), u"seller01"_s};
    const QList<ListedOrder> listed{{u"u401"_s, u"401"_s, 2, u"退款中"_s},
                                    {u"u402"_s, u"402"_s, 2, QString()},
                                    {u"u403"_s, u"403"_s, 2, QString()}};
    const DownloadPlan plan = PlanDetailReads(listed, ReadStoredOrders(query, range));
    QVERIFY(plan.detailUrls.isEmpty());
    QCOMPARE(plan.keptRows.size(), 3);
    QCOMPARE(plan.refundChanges, 2);

    WriteRefundStates(query, range, listed);
    const QStringList stored = SelectedRows(
        store, u"select seller_nick,bizOrderId,coalesce(refund_state,'-') from TB_Order_Object"
               u" order by seller_nick,bizOrderId"_s);
    QCOMPARE(stored, (QStringList{u"seller01|401|退款中"_s, u"seller01|402|-"_s,
                                  u"seller01|403|-"_s, u"seller02|401|-"_s}));
}
