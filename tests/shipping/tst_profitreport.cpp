#include "shipping/profitreport.h"
#include "shipping/shipmentjournal.h"
#include "store/journaltable.h"
#include "store/storequery.h"
#include "support/teststore.h"
#include "textutil/courierrules.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// Profit per order and per day from the sold orders and the purchases the journal kept with
// their shipments, on a database file and on a PostgreSQL server.
class TestProfitReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void knownWeekGivesExactFigures_data();
    void knownWeekGivesExactFigures();
    void shipmentFindsItsPurchaseByWaybill_data();
    void shipmentFindsItsPurchaseByWaybill();
    void olderShipmentsGetTheirPurchaseByWaybill();

private:
    void sold(const QString &number, const QString &shop, int status, const QString &amount,
              const QDate &day, const QString &refund = {});
    void bought(const QString &number, const QString &amount, const QString &waybill);
    void journal(const QString &number, const QString &shop, const QString &state,
                 const QString &purchase = {}, const QString &amount = {});
    void run(const QString &sql);

    std::optional<TestStore> m_store;
};

namespace {

const QDate monday(2026, 3, 2);

// The figures of a span in one line: sold/shipped/waiting/held/refunds/unknown purchase,
// revenue, cost, profit and margin.
QString line(const ProfitFigures &figures)
{
    QStringList held;
    for (auto reason = figures.held.cbegin(); reason != figures.held.cend(); ++reason)
        held.append(reason.key() + u'=' + QString::number(reason.value()));
    return u"%1/%2/%3/[%4]/%5/%6 %7 %8 %9 %10"_s.arg(figures.sold)
        .arg(figures.shipped)
        .arg(figures.waiting)
        .arg(held.join(u','))
        .arg(figures.refunds)
        .arg(figures.unknownPurchase)
        .arg(figures.revenue.toText(), figures.cost.toText(), figures.profit().toText(),
             figures.marginText());
}

} // namespace

void TestProfitReport::initTestCase_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestProfitReport::init()
{
    QFETCH_GLOBAL(QString, backend);
    m_store.emplace(backend);
}

void TestProfitReport::cleanup()
{
    m_store.reset();
}

void TestProfitReport::sold(const QString &number, const QString &shop, int status,
                            const QString &amount, const QDate &day, const QString &refund)
{
    InsertOrder(*m_store->store, Side::Sold,
                {{u"bizOrderId"_s, number},
                 {u"seller_nick"_s, shop},
                 {u"trade_status"_s, status},
                 {u"real_price"_s, amount},
                 {u"refund_state"_s, refund.isEmpty() ? QVariant() : QVariant(refund)}},
                day);
}

void TestProfitReport::bought(const QString &number, const QString &amount, const QString &waybill)
{
    InsertOrder(*m_store->store, Side::Bought,
                {{u"bizOrderId"_s, number},
                 {u"nick"_s, u"buyer01"_s},
                 {u"trade_status"_s, 1},
                 {u"real_price"_s, amount},
                 {u"logistics_id"_s, waybill}},
                monday);
}

void TestProfitReport::journal(const QString &number, const QString &shop, const QString &state,
                               const QString &purchase, const QString &amount)
{
    JournalEntry entry;
    entry.orderNumber = number;
    entry.sellerNick = shop;
    entry.waybill = u"SF"_s + number;
    entry.purchaseOrder = purchase;
    entry.purchaseNick = purchase.isEmpty() ? QString() : u"buyer01"_s;
    if (!amount.isEmpty())
        entry.purchaseAmount = Money::fromText(amount);
    JournalTable(*m_store->store).insert(entry, state, {});
}

void TestProfitReport::run(const QString &sql)
{
    StoreQuery query(*m_store->store);
    query.AddSqlLine(sql);
    query.ExecuteStatement();
}

void TestProfitReport::knownWeekGivesExactFigures_data()
{
    QTest::addColumn<QString>("shop"); // empty for all
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("days"); // the days with orders, "MM-dd figures"
    QTest::addColumn<QStringList>("unknown");

    QTest::newRow("all accounts")
        << QString() << u"10/6/3/[买家申请退款=1,发货失败=1]/2/1 425.00 363.83 61.17 14.39"_s
        << QStringList{u"03-02 4/3/1/[]/0/0 380.00 260.50 119.50 31.45"_s,
                       u"03-04 3/2/1/[买家申请退款=1]/1/1 0.00 70.00 -70.00 "_s,
                       u"03-06 3/1/1/[发货失败=1]/1/0 45.00 33.33 11.67 25.93"_s}
        << QStringList{u"1006"_s};
    QTest::newRow("one account")
        << u"shop01"_s << u"6/4/2/[买家申请退款=1]/1/1 180.00 180.50 -0.50 -0.28"_s
        << QStringList{u"03-02 3/2/1/[]/0/0 180.00 110.50 69.50 38.61"_s,
                       u"03-04 3/2/1/[买家申请退款=1]/1/1 0.00 70.00 -70.00 "_s}
        << QStringList{u"1006"_s};
}

void TestProfitReport::knownWeekGivesExactFigures()
{
    QFETCH(QString, shop);
    QFETCH(QString, total);
    QFETCH(QStringList, days);
    QFETCH(QStringList, unknown);

    const QDate wednesday = monday.addDays(2);
    const QDate friday = monday.addDays(4);
    sold(u"1001"_s, u"shop01"_s, 1, u"100"_s, monday);
    journal(u"1001"_s, u"shop01"_s, u"confirmed"_s, u"9001"_s, u"60.5"_s);
    sold(u"1002"_s, u"shop01"_s, 5, u"80.00"_s, monday); // succeeded since
    journal(u"1002"_s, u"shop01"_s, u"confirmed"_s, u"9002"_s, u"50"_s);
    sold(u"1003"_s, u"shop01"_s, 2, u"40"_s, monday); // waiting, not held
    sold(u"1004"_s, u"shop02"_s, 1, u"200"_s, monday);
    journal(u"1004"_s, u"shop02"_s, u"confirmed"_s, u"9004"_s, u"150"_s);
    // Refunded after shipping: the purchase is spent, the sale is gone.
    sold(u"1005"_s, u"shop01"_s, 4, u"120"_s, wednesday, u"退款成功"_s);
    journal(u"1005"_s, u"shop01"_s, u"confirmed"_s, u"9005"_s, u"70"_s);
    // Shipped without the program: no purchase known, left out of the sums.
    sold(u"1006"_s, u"shop01"_s, 1, u"90"_s, wednesday);
    journal(u"1006"_s, u"shop01"_s, u"elsewhere"_s);
    sold(u"1007"_s, u"shop01"_s, 2, u"30"_s, wednesday, u"退款中"_s);
    sold(u"1008"_s, u"shop01"_s, 3, u"35"_s, wednesday); // not paid: not sold
    sold(u"1009"_s, u"shop02"_s, 2, u"55.55"_s, friday);
    journal(u"1009"_s, u"shop02"_s, u"failed"_s);
    // Refunded before shipping: nothing earned, nothing spent.
    sold(u"1010"_s, u"shop02"_s, 4, u"66"_s, friday, u"退款成功"_s);
    // An order of two items is one order.
    sold(u"1011"_s, u"shop02"_s, 1, u"45"_s, friday);
    sold(u"1011"_s, u"shop02"_s, 1, u"45"_s, friday);
    journal(u"1011"_s, u"shop02"_s, u"confirmed"_s, u"9011"_s, u"33.33"_s);
    sold(u"1012"_s, u"shop01"_s, 1, u"500"_s, monday.addDays(7)); // after the range
    journal(u"1012"_s, u"shop01"_s, u"confirmed"_s, u"9012"_s, u"1"_s);

    const ProfitReport report =
        ProfitReport::read(*m_store->store, monday, monday.addDays(6), shop);
    QCOMPARE(line(report.total()), total);
    QCOMPARE(report.days().size(), 7);
    QStringList busyDays;
    ProfitFigures sum;
    for (const ProfitFigures &day : report.days()) {
        if (day.sold > 0)
            busyDays.append(day.day.toString(u"MM-dd"_s) + u' ' + line(day));
        sum.revenue = sum.revenue + day.revenue;
        sum.cost = sum.cost + day.cost;
    }
    QCOMPARE(busyDays, days);
    QCOMPARE(sum.profit(), report.total().profit());
    QStringList unknownOrders;
    for (const UnknownPurchase &order : report.unknownPurchases())
        unknownOrders.append(order.orderNumber);
    QCOMPARE(unknownOrders, unknown);
}

void TestProfitReport::shipmentFindsItsPurchaseByWaybill_data()
{
    QTest::addColumn<QString>("typed");    // the waybill as the list showed it
    QTest::addColumn<QString>("purchase"); // "number|account|amount", empty for none

    QTest::newRow("as posted") << u"SF1001"_s << u"9001|buyer01|12.30"_s;
    QTest::newRow("as typed") << u"sf-1002 "_s << u"9002|buyer01|45.00"_s;
    QTest::newRow("held by two purchases") << u"SF1003"_s << QString();
    QTest::newRow("held by none") << u"SF1004"_s << QString();
}

void TestProfitReport::shipmentFindsItsPurchaseByWaybill()
{
    QFETCH(QString, typed);
    QFETCH(QString, purchase);

    bought(u"9001"_s, u"12.3"_s, u"SF1001"_s);
    bought(u"9002"_s, u"45"_s, u"sf-1002 "_s);
    bought(u"9003"_s, u"10"_s, u"SF1003"_s);
    bought(u"9013"_s, u"11"_s, u"SF1003"_s);

    ShipmentJournal shipments(*m_store->store);
    JournalEntry entry;
    entry.orderNumber = u"1001"_s;
    entry.sellerNick = u"shop01"_s;
    entry.waybill = NormalizeWaybill(typed);
    shipments.findPurchase(entry, typed);
    const PostingClaim claim = shipments.beginPosting(entry);
    QVERIFY(claim.id != 0);
    const QList<JournalEntry> rows = shipments.entries();
    QCOMPARE(rows.size(), 1);
    const JournalEntry &row = rows.first();
    QCOMPARE(row.purchaseOrder.isEmpty() ? QString()
                                         : row.purchaseOrder + u'|' + row.purchaseNick + u'|' +
                                               row.purchaseAmount.value_or(Money()).toText(),
             purchase);
}

void TestProfitReport::olderShipmentsGetTheirPurchaseByWaybill()
{
    bought(u"9001"_s, u"12.3"_s, u"sf 1001"_s); // typed loosely by its seller
    bought(u"9001"_s, u"12.3"_s, u"sf 1001"_s); // a second item of the same purchase
    bought(u"9003"_s, u"10"_s, u"SF1003"_s);
    bought(u"9013"_s, u"11"_s, u"SF1003"_s);
    for (const QString &number : {u"1001"_s, u"1003"_s, u"1004"_s})
        journal(number, u"shop01"_s, u"confirmed"_s);
    // The store as the version before left it.
    for (const QString &index : {u"TB_Order_Source_waybill_key"_s, u"TB_Order_Object_waybill_key"_s,
                                 u"TB_Order_Object_addr"_s, u"TB_Order_Object_receiver"_s,
                                 u"TB_Order_Object_match"_s, u"TB_Order_Source_logistics_id"_s})
        run(u"DROP INDEX "_s + index);
    for (const QString &column : {u"purchase_order"_s, u"purchase_nick"_s, u"purchase_amount"_s})
        run(u"ALTER TABLE TB_Ship_Journal DROP COLUMN "_s + column);
    run(u"ALTER TABLE _Account DROP COLUMN in_day"_s);
    run(m_store->store->backend() == StoreBackend::Postgresql
            ? u"update _schema_version set version=7"_s
            : u"PRAGMA user_version=7"_s);

    const std::unique_ptr<Store> reopened = m_store->openAgain();
    QCOMPARE(SelectedRows(*reopened,
                          u"select bizOrderId,purchase_order,purchase_nick,purchase_amount"
                          " from TB_Ship_Journal order by bizOrderId"_s)
                 .replaceInStrings(u"12.3000"_s, u"12.3"_s),
             (QStringList{u"1001|9001|buyer01|12.3"_s, u"1003|||"_s, u"1004|||"_s}));
}

QTEST_GUILESS_MAIN(TestProfitReport)
#include "tst_profitreport.moc"
