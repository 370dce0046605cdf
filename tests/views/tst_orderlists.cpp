#include "orderfixture.h"
#include "store/parameters.h"
#include "store/parceltracks.h"
#include "store/storequery.h"
#include "support/tooltipshown.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The lists against a real store, a database file and a database on a PostgreSQL server in turn:
// refresh and association, filters, ticks, sort, the commands.
class TestOrderLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void associationJoin_data();
    void associationJoin();
    void duplicatedRowsShareTheSoldKey();
    void soldFiltersTestTheSoldRecordOnly();
    void filters_data();
    void filters();
    void rowValues();
    void ticksFollowTheShownRow();
    void shipmentGate_data();
    void shipmentGate();
    void pickupGate_data();
    void pickupGate();
    void journalShipmentsCountAsUsed_data();
    void journalShipmentsCountAsUsed();
    void waybillRulesHoldRowsOfTheRefresh();
    void waybillLookupSpansStatements();
    void failedWaybillLookupTicksNothing();
    void progressAndTrace();
    void refusedWhilePanelShows();
    void cancelKeepsTheFirstPage();
    void staleCancelDoesNotEmptyTheList();
    void invalidDateFails();
    void failureKeepsRowsReadBeforeIt();
    void columnClicksShareOneDirection();
    void tickAndSelectCommands();
    void deleteWithoutSelectionWarns();
    void deleteQuestion_data();
    void deleteQuestion();
    void deleteOneOfTwoRowsOfOneSoldRecord();
    void deleteAllRemovesRecordsNotShown_data();
    void deleteAllRemovesRecordsNotShown();
    void virtualGoodsForNow();
    void openLink();

private:
    [[nodiscard]] QStringList soldRows() const;
    // Every sold row as "order|waybill|ticked|colour|tooltip", sorted.
    [[nodiscard]] QStringList gatedRows() const;
    std::unique_ptr<OrderFixture> f;
};

namespace {
constexpr Side bought = Side::Bought;
constexpr Side sold = Side::Sold;

QVariantMap order(std::initializer_list<std::pair<const QString, QVariant>> values)
{
    return QVariantMap(values);
}

const QVariant null;
} // namespace

void TestOrderLists::initTestCase_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestOrderLists::init()
{
    QFETCH_GLOBAL(QString, backend);
    f = std::make_unique<OrderFixture>(backend);
}

void TestOrderLists::cleanup()
{
    f.reset();
}

// Every sold row as "order|other order|method|company|waybill|ticked", sorted, since the engine
// orders the matches of one sold record as it likes.
QStringList TestOrderLists::soldRows() const
{
    QStringList rows = f->rowTexts(sold, {3, 4, 8, 9, 10});
    const OrderListModel &model = *f->lists->model(sold);
    for (int row = 0; row < rows.size(); ++row)
        rows[row] += model.row(row).checked ? QStringLiteral("|ticked") : QStringLiteral("|");
    rows.sort();
    return rows;
}

void TestOrderLists::associationJoin_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");

    // The last column is the matched purchase's own number and its buy account.
    const QString s2 = QStringLiteral("S2||||||");
    const QString s3 = QStringLiteral("S3||||||");
    QTest::newRow("0 shows the sold record's own values")
        << 0 << QStringList{u"S1|OWNB|快递|OWNCO|OWNW||ticked"_s, s2, s3};
    // Two purchases with different waybills leave the choice to the seller (shipmentGate).
    QTest::newRow("1 address: two bought orders to one address give two rows")
        << 1
        << QStringList{u"S1||快递|圆通|W1|B1 (buyer99)|"_s, u"S1|S1|快递|中通|W2|B2 (buyer01)|"_s,
                       u"S2|||韵达|W4|B4 (buyer01)|ticked"_s, s3};
    QTest::newRow("2 order numbers: only the bought order naming the sold one")
        << 2 << QStringList{u"S1|S1|快递|中通|W2|B2 (buyer01)|ticked"_s, s2, s3};
    QTest::newRow("3 receiver, mobile and phone")
        << 3 << QStringList{u"S1|S1|快递|中通|W2|B2 (buyer01)|ticked"_s, s2, s3};
    QTest::newRow("4 receiver and mobile")
        << 4
        << QStringList{u"S1||快递|圆通|W1|B1 (buyer99)|"_s, u"S1|S1|快递|中通|W2|B2 (buyer01)|"_s,
                       s2, s3};
}

void TestOrderLists::associationJoin()
{
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    expected.sort();

    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s},
                                {u"addr"_s, u"A1"_s},
                                {u"receiver_name"_s, u"R1"_s},
                                {u"receiver_mobile"_s, u"M1"_s},
                                {u"receiver_phone"_s, u"P1"_s},
                                {u"bizOrderId_fk"_s, u"OWNB"_s},
                                {u"logistics_type"_s, u"快递"_s},
                                {u"logistics_company"_s, u"OWNCO"_s},
                                {u"logistics_id"_s, u"OWNW"_s}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S2"_s},
                                {u"addr"_s, u"A2"_s},
                                {u"receiver_name"_s, u"R2"_s},
                                {u"receiver_mobile"_s, u"M2"_s},
                                {u"receiver_phone"_s, u"P2"_s}}));
    // Compared fields all null: a null equals nothing, not even another null.
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S3"_s}}));

    // The bought side is not filtered: other accounts, states and dates take part.
    f->insertOrder(bought, order({{u"nick"_s, u"buyer99"_s},
                                  {u"trade_status"_s, 5},
                                  {u"dealtime"_s, u"2019-01-01 08:00:00"_s},
                                  {u"bizOrderId"_s, u"B1"_s},
                                  {u"addr"_s, u"A1"_s},
                                  {u"receiver_name"_s, u"R1"_s},
                                  {u"receiver_mobile"_s, u"M1"_s},
                                  {u"receiver_phone"_s, u"P9"_s},
                                  {u"logistics_type"_s, u"快递"_s},
                                  {u"logistics_company"_s, u"圆通"_s},
                                  {u"logistics_id"_s, u"W1"_s}}));
    f->insertOrder(bought, order({{u"bizOrderId"_s, u"B2"_s},
                                  {u"bizOrderId_fk"_s, u"S1"_s},
                                  {u"addr"_s, u"A1"_s},
                                  {u"receiver_name"_s, u"R1"_s},
                                  {u"receiver_mobile"_s, u"M1"_s},
                                  {u"receiver_phone"_s, u"P1"_s},
                                  {u"logistics_type"_s, u"快递"_s},
                                  {u"logistics_company"_s, u"中通"_s},
                                  {u"logistics_id"_s, u"W2"_s}}));
    f->insertOrder(bought, order({{u"bizOrderId"_s, u"B3"_s}, {u"logistics_id"_s, u"W3"_s}}));
    f->insertOrder(bought, order({{u"bizOrderId"_s, u"B4"_s},
                                  {u"addr"_s, u"A2"_s},
                                  {u"receiver_name"_s, u"RX"_s},
                                  {u"receiver_mobile"_s, u"MX"_s},
                                  {u"receiver_phone"_s, u"PX"_s},
                                  {u"logistics_type"_s, u""_s},
                                  {u"logistics_company"_s, u"韵达"_s},
                                  {u"logistics_id"_s, u"W4"_s}}));

    f->lists->setAssociationMode(AssociationMode(mode));
    f->lists->RefreshData(sold);
    QStringList rows = f->rowTexts(sold, {3, 4, 8, 9, 10, OrderListModel::PurchaseColumn});
    for (int row = 0; row < rows.size(); ++row)
        rows[row] += f->lists->model(sold)->row(row).checked ? u"|ticked"_s : u"|"_s;
    rows.sort();
    QCOMPARE(rows, expected);
    QCOMPARE(f->lists->totalText(sold),
             u"当前显示: 共 " + QString::number(expected.size()) + u" 项");
    QVERIFY(f->messages.isEmpty());
}

void TestOrderLists::duplicatedRowsShareTheSoldKey()
{
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}, {u"addr"_s, u"A1"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A1"_s}, {u"logistics_id"_s, u"W1"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A1"_s}, {u"logistics_id"_s, u"W2"_s}}));
    f->lists->setAssociationMode(ByAddress);
    f->lists->RefreshData(sold);
    const OrderListModel &model = *f->lists->model(sold);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.row(0).subItem(OrderRow::Uniqid), model.row(1).subItem(OrderRow::Uniqid));
    QVERIFY(!model.row(0).subItem(OrderRow::Uniqid).isEmpty());
}

void TestOrderLists::soldFiltersTestTheSoldRecordOnly()
{
    f->insertOrder(
        sold, order({{u"bizOrderId"_s, u"S1"_s}, {u"addr"_s, u"A1"_s}, {u"trade_status"_s, 2}}));
    f->insertOrder(
        bought,
        order({{u"addr"_s, u"A1"_s}, {u"logistics_id"_s, u"W1"_s}, {u"trade_status"_s, 1}}));
    f->lists->setAssociationMode(ByAddress);

    f->filters[sold].keyword = QStringLiteral("W1");
    f->lists->RefreshData(sold);
    QCOMPARE(f->lists->model(sold)->rowCount(), 0); // the waybill shown is the bought record's

    f->filters[sold].keyword.clear();
    f->filters[sold].statusTicked = {true, false, false, false, false};
    f->lists->RefreshData(sold);
    QCOMPARE(f->lists->model(sold)->rowCount(), 0); // status 1 is the bought record's

    f->filters[sold].keyword = QStringLiteral("A1");
    f->filters[sold].statusTicked = {false, true, false, false, false};
    f->lists->RefreshData(sold);
    QCOMPARE(soldRows(), QStringList{u"S1||||W1|ticked"_s});
}

void TestOrderLists::filters_data()
{
    QTest::addColumn<Side>("side");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<bool>>("boxes");
    QTest::addColumn<QStringList>("expected");

    const QList<bool> all{true, true, true, true, true};
    const QList<bool> none{false, false, false, false, false};
    const QStringList inRange{u"1001"_s, u"1002"_s, u"1003"_s, u"1004"_s, u"1005"_s, u"10_9"_s};
    for (Side side : {bought, sold}) {
        const QString prefix =
            side == bought ? QStringLiteral("bought: ") : QStringLiteral("sold: ");
        auto row = [&](const char *name) {
            return &(QTest::newRow(qPrintable(prefix + QString::fromUtf8(name))) << side);
        };
        *row("both end days included, other account and days excluded") << "" << all << inRange;
        *row("no status box lists only unrecognised states")
            << u""_s << none << QStringList{u"1003"_s};
        *row("box 1 and the unrecognised") << u""_s << QList<bool>{true, false, false, false, false}
                                           << QStringList{u"1002"_s, u"1003"_s};
        *row("quote in the keyword") << u"O'Hara"_s << all << QStringList{u"1001"_s};
        *row("keyword is trimmed") << u" \t1004 "_s << all << QStringList{u"1004"_s};
        *row("keyword finds the waybill number") << u"YT1"_s << all << QStringList{u"1002"_s};
        *row("percent is a wildcard") << u"1%5"_s << all << QStringList{u"1005"_s};
        *row("underscore is a wildcard")
            << u"100_"_s << all
            << QStringList{u"1001"_s, u"1002"_s, u"1003"_s, u"1004"_s, u"1005"_s};
    }
}

void TestOrderLists::filters()
{
    QFETCH(Side, side);
    QFETCH(QString, keyword);
    QFETCH(QList<bool>, boxes);
    QFETCH(QStringList, expected);

    const QDate first = OrderFixture::dealDay.addDays(-7);
    const QDate last = OrderFixture::dealDay;
    auto at = [](const QDate &day, const QString &time) {
        return QVariant(day.toString(u"yyyy-MM-dd ") + time);
    };
    const QString owner = side == bought ? QStringLiteral("nick") : QStringLiteral("seller_nick");
    f->insertOrder(side, order({{u"bizOrderId"_s, u"1001"_s}, {u"addr"_s, u"O'Hara Road 5"_s}}));
    f->insertOrder(side, order({{u"bizOrderId"_s, u"1002"_s},
                                {u"logistics_id"_s, u"YT100"_s},
                                {u"trade_status"_s, 1}}));
    f->insertOrder(side, order({{u"bizOrderId"_s, u"1003"_s}, {u"trade_status"_s, -1}}));
    f->insertOrder(
        side, order({{u"bizOrderId"_s, u"1004"_s}, {u"dealtime"_s, at(first, u"00:00:00"_s)}}));
    f->insertOrder(side,
                   order({{u"bizOrderId"_s, u"1005"_s}, {u"dealtime"_s, at(last, u"23:59:59"_s)}}));
    f->insertOrder(side, order({{u"bizOrderId"_s, u"1006"_s},
                                {u"dealtime"_s, at(first.addDays(-1), u"23:59:59"_s)}}));
    f->insertOrder(side, order({{u"bizOrderId"_s, u"1007"_s},
                                {u"dealtime"_s, at(last.addDays(1), u"00:00:00"_s)}}));
    f->insertOrder(side, order({{u"bizOrderId"_s, u"1008"_s}, {owner, u"someone-else"_s}}));
    f->insertOrder(side, order({{u"bizOrderId"_s, u"10_9"_s}, {u"addr"_s, u"50% off street"_s}}));

    f->filters[side].keyword = keyword;
    std::copy(boxes.begin(), boxes.end(), f->filters[side].statusTicked.begin());
    f->lists->RefreshData(side);
    QStringList ids = f->rowTexts(side, {3});
    ids.sort();
    QCOMPARE(ids, expected);
    if (expected == QStringList{u"1003"_s})
        QCOMPARE(f->lists->model(side)->cellText(0, 1), QStringLiteral("未知"));
}

void TestOrderLists::rowValues()
{
    f->insertOrder(bought, order({{u"doctype"_s, 1},
                                  {u"trade_status"_s, 1},
                                  {u"bizOrderId"_s, u"B1"_s},
                                  {u"bizOrderId_fk"_s, u"S1"_s},
                                  {u"real_price"_s, u"105.5"_s},
                                  {u"post_fee"_s, 8},
                                  {u"consign_time"_s, u"2024-05-10 18:30:05"_s},
                                  {u"logistics_type"_s, u"快递"_s},
                                  {u"logistics_company"_s, u"圆通"_s},
                                  {u"logistics_id"_s, u"W1"_s},
                                  {u"addr"_s, u"O'Hara Road"_s},
                                  {u"receiver_name"_s, u"R"_s},
                                  {u"receiver_mobile"_s, u"138"_s},
                                  {u"receiver_phone"_s, u"010"_s},
                                  {u"seller_nick"_s, u"supplier"_s}}));
    f->lists->RefreshData(bought);
    QStringList cells =
        f->rowTexts(bought, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    QCOMPARE(
        cells,
        QStringList{"1|卖家已发货|2024-05-10 12:00:00|B1|S1|105.50|8.00|2024-05-10 18:30:05|快递|"
                    u"圆通|W1|O'Hara Road|R|138|010|supplier|buyer01"_s});
    QVERIFY(!f->lists->model(bought)->row(0).subItem(OrderRow::Uniqid).isEmpty());

    f->insertOrder(
        sold, order({{u"bizOrderId"_s, u"S1"_s}, {u"dealtime"_s, null}, {u"real_price"_s, null}}));
    f->filters[sold].startDate = QDate(1990, 1, 1);
    f->lists->RefreshData(sold);
    QCOMPARE(f->lists->model(sold)->rowCount(), 0); // a null deal time is in no range

    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S2"_s}, {u"consign_time"_s, null}}));
    f->lists->RefreshData(sold);
    QCOMPARE(f->rowTexts(sold, {2, 3, 7}), QStringList{u"2024-05-10 12:00:00|S2|"_s});
}

void TestOrderLists::ticksFollowTheShownRow()
{
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}, {u"addr"_s, u"A1"_s}}));
    f->insertOrder(
        sold, order({{u"bizOrderId"_s, u"S2"_s}, {u"addr"_s, u"A2"_s}, {u"trade_status"_s, 1}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S3"_s}, {u"addr"_s, u"A3"_s}}));
    f->insertOrder(
        sold,
        order({{u"bizOrderId"_s, u"S4"_s}, {u"addr"_s, u"A4"_s}, {u"logistics_id"_s, u"OWN"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A1"_s}, {u"logistics_id"_s, u"W1"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A1"_s}, {u"logistics_type"_s, u"快递"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A2"_s}, {u"logistics_id"_s, u"W2"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A3"_s}, {u"logistics_type"_s, u"虚拟物品"_s}}));

    f->lists->setAssociationMode(ByAddress);
    f->lists->RefreshData(sold);
    QCOMPARE(soldRows(), QStringList({u"S1||||W1|ticked"_s, u"S1||快递|||"_s, u"S2||||W2|"_s,
                                      u"S3||虚拟物品|||ticked"_s, u"S4|||||"_s}));

    f->lists->setAssociationMode(NoAssociation);
    f->lists->RefreshData(sold);
    QCOMPARE(soldRows(),
             QStringList({u"S1|||||"_s, u"S2|||||"_s, u"S3|||||"_s, u"S4||||OWN|ticked"_s}));
}

void TestOrderLists::shipmentGate_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVariantList>("soldOrders");
    QTest::addColumn<QVariantList>("boughtOrders");
    QTest::addColumn<QStringList>("expected"); // "order|waybill|ticked|colour|tooltip"

    const QVariantMap s1a1{{u"bizOrderId"_s, u"S1"_s}, {u"addr"_s, u"A1"_s}};
    auto purchase = [](const QString &address, const QString &waybill, const QString &number = {}) {
        return QVariantMap{
            {u"bizOrderId"_s, number}, {u"addr"_s, address}, {u"logistics_id"_s, waybill}};
    };
    const QVariantMap virtualGoods{{u"addr"_s, u"A1"_s}, {u"logistics_type"_s, u"虚拟物品"_s}};
    // Shipped long ago: outside the listed days, found by its waybill only.
    auto shippedEarlier = [](const QString &number, const QString &waybill) {
        return QVariantMap{{u"bizOrderId"_s, number},
                           {u"trade_status"_s, 1},
                           {u"dealtime"_s, u"2020-01-01 12:00:00"_s},
                           {u"logistics_id"_s, waybill}};
    };
    const QString several = QStringLiteral("多个采购订单");

    QTest::newRow("one sold order, two purchases")
        << 1 << QVariantList{s1a1}
        << QVariantList{purchase(u"A1"_s, u"W1"_s), purchase(u"A1"_s, u"W2"_s)}
        << QStringList{u"S1|W1||orange|"_s + several, u"S1|W2||orange|"_s + several};
    QTest::newRow("one purchase shipped, one not yet")
        << 1 << QVariantList{s1a1}
        << QVariantList{purchase(u"A1"_s, u"W1"_s), purchase(u"A1"_s, u""_s)}
        << QStringList{u"S1|W1|ticked|red|W1"_s, u"S1|||black|"_s};
    QTest::newRow("the same purchase downloaded twice")
        << 1 << QVariantList{s1a1}
        << QVariantList{purchase(u"A1"_s, u"W1"_s, u"B1"_s), purchase(u"A1"_s, u"W1"_s, u"B1"_s)}
        << QStringList{u"S1|W1|ticked|red|W1"_s, u"S1|W1||red|重复: 与本订单另一行同一发货"_s};
    QTest::newRow("a repeat customer's two orders matched to one purchase")
        << 1 << QVariantList{s1a1, QVariantMap{{u"bizOrderId"_s, u"S2"_s}, {u"addr"_s, u"A1"_s}}}
        << QVariantList{purchase(u"A1"_s, u"W1"_s)}
        << QStringList{u"S1|W1||orange|运单号重复: 订单 S2"_s,
                       u"S2|W1||orange|运单号重复: 订单 S1"_s};
    QTest::newRow("a waybill the store holds as shipped on another order")
        << 1 << QVariantList{s1a1, shippedEarlier(u"S9"_s, u"W1"_s)}
        << QVariantList{purchase(u"A1"_s, u"W1"_s)}
        << QStringList{u"S1|W1||orange|运单号已用于订单 S9"_s};
    QTest::newRow("virtual goods ship once without a waybill")
        << 1 << QVariantList{s1a1} << QVariantList{virtualGoods, virtualGoods}
        << QStringList{u"S1||ticked|red|"_s, u"S1|||red|重复: 与本订单另一行同一发货"_s};
    QTest::newRow("virtual goods next to a waybill")
        << 1 << QVariantList{s1a1} << QVariantList{virtualGoods, purchase(u"A1"_s, u"W1"_s)}
        << QStringList{u"S1|||orange|"_s + several, u"S1|W1||orange|"_s + several};
    QTest::newRow("mode 0: own waybills and virtual goods ship as before")
        << 0
        << QVariantList{QVariantMap{{u"bizOrderId"_s, u"S1"_s}, {u"logistics_id"_s, u"W1"_s}},
                        QVariantMap{{u"bizOrderId"_s, u"S2"_s},
                                    {u"logistics_type"_s, u"虚拟物品"_s}},
                        QVariantMap{{u"bizOrderId"_s, u"S3"_s}},
                        QVariantMap{{u"bizOrderId"_s, u"S4"_s},
                                    {u"trade_status"_s, 1},
                                    {u"logistics_id"_s, u"W1"_s}}}
        << QVariantList{purchase(u"A1"_s, u"W2"_s)}
        << QStringList{u"S1|W1||orange|运单号已用于订单 S4"_s, u"S2||ticked|red|"_s,
                       u"S3|||black|"_s, u"S4|W1||black|W1"_s};
    QTest::newRow("mode 0: two sold orders with one waybill")
        << 0
        << QVariantList{QVariantMap{{u"bizOrderId"_s, u"S1"_s}, {u"logistics_id"_s, u"W1"_s}},
                        QVariantMap{{u"bizOrderId"_s, u"S2"_s}, {u"logistics_id"_s, u"W1"_s}},
                        QVariantMap{{u"bizOrderId"_s, u"S3"_s}, {u"logistics_id"_s, u"W3"_s}}}
        << QVariantList{}
        << QStringList{u"S1|W1||orange|运单号重复: 订单 S2"_s,
                       u"S2|W1||orange|运单号重复: 订单 S1"_s, u"S3|W3|ticked|red|W3"_s};
    QTest::newRow("mode 0: a waybill stored on an order not listed")
        << 0
        << QVariantList{QVariantMap{{u"bizOrderId"_s, u"S1"_s}, {u"logistics_id"_s, u"W1"_s}},
                        shippedEarlier(u"S9"_s, u"W1"_s)}
        << QVariantList{} << QStringList{u"S1|W1||orange|运单号已用于订单 S9"_s};
}

void TestOrderLists::shipmentGate()
{
    QFETCH(int, mode);
    QFETCH(QVariantList, soldOrders);
    QFETCH(QVariantList, boughtOrders);
    QFETCH(QStringList, expected);
    expected.sort();

    for (const QVariant &values : std::as_const(soldOrders))
        f->insertOrder(sold, values.toMap());
    for (const QVariant &values : std::as_const(boughtOrders))
        f->insertOrder(bought, values.toMap());
    f->lists->setAssociationMode(AssociationMode(mode));
    f->lists->RefreshData(sold);

    QCOMPARE(gatedRows(), expected);
    QVERIFY(f->messages.isEmpty());
}

QStringList TestOrderLists::gatedRows() const
{
    const OrderListModel &model = *f->lists->model(sold);
    const QHash<QRgb, QString> colourNames{{QColor(255, 0, 0).rgb(), u"red"_s},
                                           {QColor(192, 96, 0).rgb(), u"orange"_s},
                                           {QColor(0, 0, 128).rgb(), u"navy"_s},
                                           {QColor(0, 0, 0).rgb(), u"black"_s}};
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex waybill = model.index(row, OrderRow::Waybill + 1);
        rows.append(
            QStringList{model.cellText(row, OrderRow::OrderId + 1), waybill.data().toString(),
                        model.row(row).checked ? u"ticked"_s : u""_s,
                        colourNames.value(waybill.data(Qt::ForegroundRole).value<QColor>().rgb()),
                        ShownToolTip(waybill.data(Qt::ToolTipRole))}
                .join(u'|'));
    }
    rows.sort();
    return rows;
}

void TestOrderLists::pickupGate_data()
{
    QTest::addColumn<bool>("gateOn");
    QTest::addColumn<QString>("trackState"); // of the purchase's waybill; empty for none read
    QTest::addColumn<QString>("purchaseWaybill");
    QTest::addColumn<QStringList>("expected"); // "order|waybill|ticked|colour|tooltip"

    QTest::newRow("gate off") << false << QString() << u"W1"_s
                              << QStringList{u"S1|W1|ticked|red|W1"_s, u"S2|W2|ticked|red|W2"_s};
    QTest::newRow("no track read")
        << true << QString() << u"W1"_s
        << QStringList{u"S1|W1||orange|物流未读取"_s, u"S2|W2|ticked|red|W2"_s};
    QTest::newRow("not picked up")
        << true << u"未揽收"_s << u"W1"_s
        << QStringList{u"S1|W1||orange|尚未揽收"_s, u"S2|W2|ticked|red|W2"_s};
    QTest::newRow("picked up") << true << u"已揽收"_s << u"W1"_s
                               << QStringList{u"S1|W1|ticked|red|W1"_s, u"S2|W2|ticked|red|W2"_s};
    QTest::newRow("in transit") << true << u"运输中"_s << u"W1"_s
                                << QStringList{u"S1|W1|ticked|red|W1"_s, u"S2|W2|ticked|red|W2"_s};
    QTest::newRow("the waybill typed with blanks")
        << true << u"已揽收"_s << u" w1 "_s
        << QStringList{u"S1| w1 |ticked|red| w1 "_s, u"S2|W2|ticked|red|W2"_s};
    // A waybill used twice is the stronger reason.
    QTest::newRow("a repeated waybill not picked up")
        << true << u"未揽收"_s << u"W2"_s
        << QStringList{u"S1|W2||orange|运单号重复: 订单 S2"_s,
                       u"S2|W2||orange|运单号重复: 订单 S1"_s};
}

// Sold S1 ships its purchase's waybill, whose track the store may hold; S2's purchase, W2, was
// read picked up. Virtual goods never wait for a courier.
void TestOrderLists::pickupGate()
{
    QFETCH(bool, gateOn);
    QFETCH(QString, trackState);
    QFETCH(QString, purchaseWaybill);
    QFETCH(QStringList, expected);
    expected.append(u"S3||ticked|red|"_s);
    expected.sort();

    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}, {u"addr"_s, u"A1"_s}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S2"_s}, {u"addr"_s, u"A2"_s}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S3"_s}, {u"addr"_s, u"A3"_s}}));
    f->insertOrder(bought, order({{u"bizOrderId"_s, u"B1"_s},
                                  {u"addr"_s, u"A1"_s},
                                  {u"logistics_id"_s, purchaseWaybill}}));
    f->insertOrder(
        bought,
        order({{u"bizOrderId"_s, u"B2"_s}, {u"addr"_s, u"A2"_s}, {u"logistics_id"_s, u"W2"_s}}));
    f->insertOrder(bought, order({{u"bizOrderId"_s, u"B3"_s},
                                  {u"addr"_s, u"A3"_s},
                                  {u"logistics_type"_s, u"虚拟物品"_s}}));
    ParcelTrackTable tracks(*f->store);
    if (!trackState.isEmpty())
        tracks.write({u"B1"_s, u"W1"_s, {}, {}, {}, {}, trackState, u"2024-03-07 09:00:00"_s});
    tracks.write({u"B2"_s, u"W2"_s, {}, {}, {}, {}, u"已揽收"_s, u"2024-03-07 09:00:00"_s});
    StoreQuery query(*f->store);
    SetParameter(query, PickupGateParameter, gateOn ? u"1"_s : u"0"_s);

    f->lists->setAssociationMode(ByAddress);
    f->lists->RefreshData(sold);
    QCOMPARE(gatedRows(), expected);
    QVERIFY(f->messages.isEmpty());
}

void TestOrderLists::journalShipmentsCountAsUsed_data()
{
    QTest::addColumn<QString>("journalOrder");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("oldRowChanged"); // else gone
    QTest::addColumn<QString>("expected");

    const QString held = u"S1|W1||orange|运单号已用于订单 S9"_s;
    const QString ticked = u"S1|W1|ticked|red|W1"_s;
    // With the row gone the store holds no more waybills than the list asks for: all are read.
    QTest::newRow("confirmed on another order, its row gone")
        << u"S9"_s << u"confirmed"_s << false << held;
    // Else they are looked up by value.
    QTest::newRow("confirmed on another order, its row changed")
        << u"S9"_s << u"confirmed"_s << true << held;
    QTest::newRow("confirmed on the order itself") << u"S1"_s << u"confirmed"_s << false << ticked;
    QTest::newRow("failed on another order") << u"S9"_s << u"failed"_s << true << ticked;
    QTest::newRow("shipped elsewhere, another order")
        << u"S9"_s << u"elsewhere"_s << false << ticked;
}

// A repeat customer's new order matches the purchase whose waybill shipped an earlier order, whose
// sold row has gone or changed since: the journal still knows the waybill.
void TestOrderLists::journalShipmentsCountAsUsed()
{
    QFETCH(QString, journalOrder);
    QFETCH(QString, state);
    QFETCH(bool, oldRowChanged);
    QFETCH(QString, expected);

    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}, {u"addr"_s, u"A1"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A1"_s}, {u"logistics_id"_s, u"W1"_s}}));
    if (oldRowChanged) {
        f->insertOrder(sold, order({{u"bizOrderId"_s, u"S9"_s},
                                    {u"trade_status"_s, 1},
                                    {u"dealtime"_s, u"2020-01-01 12:00:00"_s},
                                    {u"logistics_id"_s, u"W9"_s}}));
    }
    StoreQuery query(*f->store);
    query.AddSqlLine(u"insert into TB_Ship_Journal(bizOrderId,seller_nick,logistics_id,state)"_s);
    query.AddSqlLine(u"values (?,'shop01','W1',?)"_s);
    query.BindText(1, journalOrder);
    query.BindText(2, state);
    query.ExecuteStatement();

    f->lists->setAssociationMode(ByAddress);
    f->lists->RefreshData(sold);
    QCOMPARE(gatedRows().filter(u"S1|"_s), QStringList{expected});
    QVERIFY(f->messages.isEmpty());
}

void TestOrderLists::waybillRulesHoldRowsOfTheRefresh()
{
    f->lists->setCourierRules(CourierRules::fromJson(
        R"({"couriers": [{"names": ["圆通速递"], "patterns": ["YT\\d{13}"]}]})"_ba));
    const auto shipment = [](const QString &order, const QString &company, const QString &waybill) {
        return QVariantMap{{u"bizOrderId"_s, order},
                           {u"logistics_company"_s, company},
                           {u"logistics_id"_s, waybill}};
    };
    f->insertOrder(sold, shipment(u"S1"_s, u"圆通速递"_s, u"yt 1234567890123"_s));
    f->insertOrder(sold, shipment(u"S2"_s, u"圆通速递"_s, u"YT123456789012"_s));
    f->insertOrder(sold, shipment(u"S3"_s, u"天天快递"_s, u"TT1"_s));
    f->lists->setAssociationMode(NoAssociation);
    f->lists->RefreshData(sold);

    QStringList rows;
    for (const OrderRow &row : f->lists->model(sold)->rows())
        rows.append(row.subItem(OrderRow::OrderId) + (row.checked ? u"|ticked|"_s : u"||"_s) +
                    row.holdNote);
    rows.sort();
    QCOMPARE(rows, QStringList({u"S1|ticked|"_s, u"S2||运单号与快递公司不符"_s, u"S3|ticked|"_s}));
}

void TestOrderLists::waybillLookupSpansStatements()
{
    // Sold orders with their own waybills W1 to Wn, and three orders shipped long ago with the
    // waybills at the start, at the border of the first two statements and at the end.
    const int count = 2 * OrderLists::waybillsPerLookup + 1;
    StoreQuery query(*f->store);
    query.AddSqlLine(u"with recursive n(i) as (select 1 union all select i+1 from n where i<" +
                     QString::number(count) + u")");
    query.AddSqlLine(QStringLiteral("Insert Into TB_Order_Object(doctype,trade_status,bizOrderId,"
                                    "dealtime,real_price,post_fee,seller_nick,logistics_id)"));
    query.AddSqlLine(u"select 0,2,'S'||i,'" + OrderFixture::dealDay.toString(u"yyyy-MM-dd") +
                     u" 12:00:00',25,0,'shop01','W'||i from n");
    query.ExecuteStatement();
    const QStringList reused{u"1"_s, QString::number(OrderLists::waybillsPerLookup + 1),
                             QString::number(count)};
    for (const QString &number : reused)
        f->insertOrder(sold, order({{u"bizOrderId"_s, QString(u'X' + number)},
                                    {u"trade_status"_s, 1},
                                    {u"dealtime"_s, u"2020-01-01 12:00:00"_s},
                                    {u"logistics_id"_s, QString(u'W' + number)}}));

    f->lists->RefreshData(sold);
    QVERIFY(f->lists->readWholeList(sold));
    const OrderListModel &model = *f->lists->model(sold);
    QCOMPARE(model.rowCount(), count);
    QStringList held;
    for (const OrderRow &row : model.rows()) {
        if (row.isHeld())
            held.append(row.subItem(OrderRow::OrderId) + u':' + row.holdNote);
    }
    held.sort();
    QStringList expected;
    for (const QString &number : reused)
        expected.append(u'S' + number + u":运单号已用于订单 X" + number);
    expected.sort();
    QCOMPARE(held, expected);
    QCOMPARE(f->lists->GetItemCount(sold), count - 3);
}

void TestOrderLists::failedWaybillLookupTicksNothing()
{
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}, {u"addr"_s, u"A1"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A1"_s}, {u"logistics_id"_s, u"W1"_s}}));
    f->lists->setAssociationMode(ByAddress);
    f->lists->RefreshData(sold);
    QCOMPARE(f->lists->GetItemCount(sold), 1);

    // Under association the refresh reads no waybill of the sold table; only the lookup fails.
    StoreQuery query(*f->store);
    query.AddSqlLine(
        QStringLiteral("alter table TB_Order_Object rename column logistics_id to waybill"));
    query.ExecuteStatement();
    const RunOutcome outcome = f->lists->RefreshData(sold);
    QCOMPARE(f->messages.size(), 1);
    QCOMPARE(f->messages.first().icon, MessageBox::Critical);
    QCOMPARE(outcome.ending, RunOutcome::Ending::Failed);
    QCOMPARE(outcome.notice.text, f->messages.first().text);
    QVERIFY(f->trace.lines().last().startsWith(
        u"ERR:select logistics_id,bizOrderId from TB_Order_Object\r\nwhere logistics_id"));
    QCOMPARE(f->rowTexts(sold, {3, 10}), QStringList{u"S1|W1"_s});
    QCOMPARE(f->lists->GetItemCount(sold), 0);
    QVERIFY(!f->progress.isVisible());
}

void TestOrderLists::progressAndTrace()
{
    f->insertOrder(bought, order({{u"bizOrderId"_s, u"B1"_s}}));
    f->insertOrder(bought, order({{u"bizOrderId"_s, u"B2"_s}}));
    QSignalSpy captions(&f->progress, &ProgressPanel::captionChanged);
    QSignalSpy placements(&f->progress, &ProgressPanel::placementRequested);
    QSignalSpy visibility(&f->progress, &ProgressPanel::visibilityChanged);
    QSignalSpy totals(f->lists.get(), &OrderLists::totalTextChanged);

    f->lists->RefreshData(bought);
    QCOMPARE(placements.size(), 1);
    QCOMPARE(placements.first().first().value<Side>(), bought);
    QCOMPARE(captions.first().first().toString(), QStringLiteral("正在读取数据中，请稍候..."));
    QCOMPARE(captions.last().first().toString(), QStringLiteral("正在读取数据中，请稍候...(1/2)"));
    QCOMPARE(visibility.size(), 2); // shown, then hidden
    QVERIFY(!f->progress.isVisible());
    QCOMPARE(totals.size(), 1);
    QCOMPARE(totals.first().at(1).toString(), QStringLiteral("当前显示: 共 2 项"));
    QCOMPARE(f->trace.lines(), QStringList{u"_Debug"_s}); // nothing traced while hidden

    f->trace.setVisible(true);
    f->lists->RefreshData(bought);
    QVERIFY(f->trace.lines().last().startsWith(u"select * from TB_Order_Source\r\nwhere nick="));
}

void TestOrderLists::refusedWhilePanelShows()
{
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}}));
    f->lists->RefreshData(sold);
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S2"_s}}));
    f->progress.show();
    f->lists->RefreshData(sold);
    QCOMPARE(f->lists->model(sold)->rowCount(), 1);
    QVERIFY(f->progress.isVisible());
}

// A refresh reads the first page; a cancel while the whole list is read keeps that page, decided,
// and the rest to read.
void TestOrderLists::cancelKeepsTheFirstPage()
{
    const int count = OrderLists::recordsPerPump + 100;
    f->insertManyOrders(sold, count, QStringLiteral("C"));
    const QString cancelAt = u"(" + QString::number(OrderLists::recordsPerPump + 1) + u"/" +
                             QString::number(count) + u")";
    connect(&f->progress, &ProgressPanel::captionChanged, this, [&](const QString &caption) {
        if (caption.endsWith(cancelAt)) // the cancel button pressed while messages are processed
            f->progress.cancel();
    });

    f->lists->RefreshData(sold);
    QCOMPARE(f->lists->model(sold)->rowCount(), OrderLists::defaultFirstPageSize);
    QVERIFY(!f->lists->readWholeList(sold));
    QCOMPARE(f->lists->model(sold)->rowCount(), OrderLists::defaultFirstPageSize);
    QVERIFY(f->lists->model(sold)->hasUnreadRows());
    QVERIFY(!f->progress.cancelRequested());
    QVERIFY(!f->progress.isVisible());
    QCOMPARE(f->lists->model(sold)->cellText(0, 3), u"C" + QString::number(count));
}

void TestOrderLists::staleCancelDoesNotEmptyTheList()
{
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}}));
    f->progress.show();
    f->progress.cancel(); // dismisses a finished run's panel
    f->lists->RefreshData(sold);
    QCOMPARE(f->rowTexts(sold, {3}), QStringList{u"S1"_s});
    QVERIFY(!f->progress.cancelRequested());
}

void TestOrderLists::invalidDateFails()
{
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}}));
    f->lists->RefreshData(sold);
    f->filters[sold].endDate = QDate();
    f->lists->RefreshData(sold);
    QCOMPARE(f->messages.size(), 1);
    QCOMPARE(f->messages.first().icon, MessageBox::Critical);
    QCOMPARE(f->messages.first().caption, QStringLiteral("提示"));
    QVERIFY(f->trace.lines().last().startsWith(u"ERR:"));
    QCOMPARE(f->lists->model(sold)->rowCount(), 1); // the list was not touched
    QVERIFY(!f->progress.isVisible());
}

void TestOrderLists::failureKeepsRowsReadBeforeIt()
{
    if (f->store->backend() == StoreBackend::Postgresql)
        QSKIP("the server refuses to store a money value that is not a number");
    const QString day = OrderFixture::dealDay.toString(u"yyyy-MM-dd");
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s},
                                {u"dealtime"_s, QString(day + u" 13:00:00")},
                                {u"logistics_id"_s, u"W1"_s}}));
    f->lists->RefreshData(sold);
    QCOMPARE(f->lists->totalText(sold), QStringLiteral("当前显示: 共 1 项"));
    QCOMPARE(f->lists->GetItemCount(sold), 1);

    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S2"_s},
                                {u"dealtime"_s, QString(day + u" 12:00:00")},
                                {u"real_price"_s, u"not money"_s}}));
    f->insertOrder(
        sold, order({{u"bizOrderId"_s, u"S3"_s}, {u"dealtime"_s, QString(day + u" 11:00:00")}}));
    f->lists->RefreshData(sold);

    QCOMPARE(f->rowTexts(sold, {3}), QStringList{u"S1"_s});
    QCOMPARE(f->lists->GetItemCount(sold), 0); // the shipment gate did not see it
    QCOMPARE(f->lists->totalText(sold), QStringLiteral("当前显示: 共 1 项")); // kept
    QCOMPARE(f->messages.size(), 1);
    QVERIFY(f->messages.first().text.contains(u"not money"));
    QCOMPARE(f->messages.first().icon, MessageBox::Critical);
    QVERIFY(f->trace.lines().last().startsWith(u"ERR:select\r\na.doctype"));
    QVERIFY(!f->progress.isVisible());
    QVERIFY(!f->progress.cancelRequested());
}

void TestOrderLists::columnClicksShareOneDirection()
{
    for (const QString &amount : {u"100.00"_s, u"25.00"_s, u"105.50"_s}) {
        f->insertOrder(sold, order({{u"real_price"_s, amount}}));
        f->insertOrder(bought, order({{u"real_price"_s, amount}}));
    }
    f->lists->RefreshData(sold);
    f->lists->RefreshData(bought);
    QVERIFY(!f->lists->sortAscending());

    f->lists->ColumnClick(sold, 5);
    QCOMPARE(f->rowTexts(sold, {5}), QStringList({u"105.50"_s, u"100.00"_s, u"25.00"_s}));
    f->lists->ColumnClick(bought, 5);
    QCOMPARE(f->rowTexts(bought, {5}), QStringList({u"25.00"_s, u"100.00"_s, u"105.50"_s}));
    f->lists->ColumnClick(sold, 5);
    QCOMPARE(f->rowTexts(sold, {5}), QStringList({u"105.50"_s, u"100.00"_s, u"25.00"_s}));
    QVERIFY(f->lists->sortAscending());
}

void TestOrderLists::tickAndSelectCommands()
{
    f->insertManyOrders(sold, 4, QStringLiteral("T"));
    f->lists->RefreshData(sold);
    OrderLists &lists = *f->lists;
    QCOMPARE(lists.GetItemIndex(sold), -1);
    QCOMPARE(lists.GetItemCount(sold), 0);

    QSignalSpy focus(&lists, &OrderLists::focusRequested);
    lists.SelectAll(sold);
    QCOMPARE(lists.selectedRows(sold), QList<int>({0, 1, 2, 3}));
    QCOMPARE(focus.size(), 1);

    lists.CheckedAll(sold);
    QCOMPARE(lists.GetItemCount(sold), 4);
    lists.selection(sold)->select(lists.model(sold)->index(0, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lists.selection(sold)->select(lists.model(sold)->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    lists.unCheckedSelected(sold);
    QCOMPARE(lists.GetItemIndex(sold), 1);
    QCOMPARE(lists.GetItemCount(sold), 2);
    lists.UnCheckedAll(sold);
    QCOMPARE(lists.GetItemCount(sold), 0);
    lists.CheckedSelected(sold);
    QCOMPARE(lists.GetItemIndex(sold), 0);
    QCOMPARE(lists.GetItemCount(sold), 2);
    QCOMPARE(lists.GetItemCount(bought), 0);
}

void TestOrderLists::deleteWithoutSelectionWarns()
{
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}}));
    f->lists->RefreshData(sold);
    QSignalSpy focus(f->lists.get(), &OrderLists::focusRequested);
    QVERIFY(!f->lists->Exec_DeleteItem(u"TB_Order_Object"_s, u"订单号"_s, OrderRow::Uniqid,
                                       OrderRow::OrderId, sold));
    QCOMPARE(f->messages.size(), 1);
    QCOMPARE(f->messages.first().text, QStringLiteral("请选择要删除的项"));
    QCOMPARE(f->messages.first().icon, MessageBox::Warning);
    QCOMPARE(focus.size(), 1);
    QCOMPARE(f->storedCount(sold), 1);
}

void TestOrderLists::deleteQuestion_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("one row names its order number")
        << QList<int>{1} << int(MessageBox::Yes) << "是否要删除 订单号: T3"
        << QStringList{u"T1"_s, u"T2"_s, u"T4"_s};
    QTest::newRow("three rows are counted")
        << QList<int>{0, 1, 3} << int(MessageBox::Yes) << u"是否要删除选中的 3 个项?"_s
        << QStringList{u"T2"_s};
    QTest::newRow("No keeps everything")
        << QList<int>{0, 1} << int(MessageBox::No) << "是否要删除选中的 2 个项?"
        << QStringList{u"T1"_s, u"T2"_s, u"T3"_s, u"T4"_s};
}

void TestOrderLists::deleteQuestion()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, remaining);

    f->insertManyOrders(bought, 4, QStringLiteral("T")); // listed T4, T3, T2, T1
    f->lists->RefreshData(bought);
    for (int row : selected)
        f->lists->selection(bought)->select(f->lists->model(bought)->index(row, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
    f->nextAnswer = MessageBox::Button(answer);
    f->lists->DeleteSelected(bought);

    QCOMPARE(f->messages.size(), 1);
    QCOMPARE(f->messages.first().text, question);
    QCOMPARE(f->messages.first().icon, MessageBox::Question);
    QStringList shown = f->rowTexts(bought, {3});
    shown.sort();
    QCOMPARE(shown, remaining);
    QCOMPARE(f->storedCount(bought), remaining.size());
}

void TestOrderLists::deleteOneOfTwoRowsOfOneSoldRecord()
{
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S1"_s}, {u"addr"_s, u"A1"_s}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S2"_s}, {u"addr"_s, u"A2"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A1"_s}, {u"logistics_id"_s, u"W1"_s}}));
    f->insertOrder(bought, order({{u"addr"_s, u"A1"_s}, {u"logistics_id"_s, u"W2"_s}}));
    f->lists->setAssociationMode(ByAddress);
    f->lists->RefreshData(sold);
    QCOMPARE(f->lists->model(sold)->rowCount(), 3);

    const int row = f->rowTexts(sold, {3, 10}).indexOf(u"S1|W2"_s);
    QVERIFY(row >= 0);
    f->lists->selection(sold)->select(f->lists->model(sold)->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f->lists->DeleteSelected(sold);
    QCOMPARE(f->rowTexts(sold, {3}), QStringList{u"S2"_s});
    QCOMPARE(f->storedCount(bought), 2);
}

void TestOrderLists::deleteAllRemovesRecordsNotShown_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("accountShort"); // the name the rows are stored and listed under

    QTest::newRow("name with a quote") << QStringLiteral("shop'01") << QStringLiteral("shop'01");
    QTest::newRow("sub-account") << QStringLiteral("shop'01:packer") << QStringLiteral("shop'01");
    // Member names differ in letter case only as typed: the stored rows are the account's.
    QTest::newRow("name typed in capitals")
        << QStringLiteral("SHOP'01") << QStringLiteral("SHOP'01");
}

void TestOrderLists::deleteAllRemovesRecordsNotShown()
{
    QFETCH(QString, account);
    QFETCH(QString, accountShort);
    // The rows were downloaded under the marketplace's spelling of the name.
    const QVariant storedName = QStringLiteral("shop'01");
    f->login.currentSellAccount = account;
    f->login.currentSellAccountShort = accountShort;
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"shown"_s}, {u"seller_nick"_s, storedName}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"old"_s},
                                {u"dealtime"_s, u"2001-01-01 00:00:00"_s},
                                {u"seller_nick"_s, storedName}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"closed"_s},
                                {u"trade_status"_s, 4},
                                {u"seller_nick"_s, storedName}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"other"_s}, {u"seller_nick"_s, u"shop02"_s}}));
    f->insertOrder(bought, order({{u"bizOrderId"_s, u"bought"_s}}));
    f->filters[sold].statusTicked = {false, true, false, false, false};
    f->lists->RefreshData(sold);
    QCOMPARE(f->rowTexts(sold, {3}), QStringList{u"shown"_s});

    f->nextAnswer = MessageBox::No;
    f->lists->DeleteAll(sold);
    QCOMPARE(f->storedCount(sold), 4);
    QCOMPARE(f->lists->model(sold)->rowCount(), 1);

    f->nextAnswer = MessageBox::Yes;
    f->lists->DeleteAll(sold);
    QCOMPARE(f->messages.size(), 3);
    QCOMPARE(f->messages.at(1).text, QStringLiteral("是否要删除[已卖出的宝贝]列表中的所有项?"));
    QCOMPARE(f->messages.at(2).text, QStringLiteral("完成删除所有项,请确认."));
    QCOMPARE(f->messages.at(2).icon, MessageBox::Information);
    QCOMPARE(f->storedCount(sold), 1); // only the other account's order is left
    QCOMPARE(f->storedCount(bought), 1);
    QCOMPARE(f->lists->model(sold)->rowCount(), 0);
    QCOMPARE(f->lists->totalText(sold), QStringLiteral("当前显示: 共 0 项"));
}

void TestOrderLists::virtualGoodsForNow()
{
    f->insertOrder(sold,
                   order({{u"bizOrderId"_s, u"S1"_s}, {u"dealtime"_s, u"2024-05-10 13:00:00"_s}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S2"_s}, {u"trade_status"_s, 1}}));
    f->insertOrder(sold,
                   order({{u"bizOrderId"_s, u"S3"_s}, {u"dealtime"_s, u"2024-05-10 11:00:00"_s}}));
    f->lists->RefreshData(sold);
    QCOMPARE(f->rowTexts(sold, {3}), QStringList({u"S1"_s, u"S2"_s, u"S3"_s}));

    f->lists->N53Click(); // nothing selected: nothing happens
    QCOMPARE(f->lists->GetItemCount(sold), 0);

    for (int row : {0, 1})
        f->lists->selection(sold)->select(f->lists->model(sold)->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f->lists->N53Click();
    QCOMPARE(soldRows(),
             QStringList({u"S1||虚拟物品|||ticked"_s, u"S2||虚拟物品|||"_s, u"S3|||||"_s}));
    QCOMPARE(f->lists->model(sold)->index(0, 3).data(Qt::ForegroundRole).value<QColor>(),
             QColor(255, 0, 0));

    f->lists->RefreshData(sold);
    QCOMPARE(soldRows(), QStringList({u"S1|||||"_s, u"S2|||||"_s, u"S3|||||"_s}));
}

void TestOrderLists::openLink()
{
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"3141592653"_s},
                                {u"dealtime"_s, u"2024-05-10 13:00:00"_s}}));
    f->insertOrder(sold, order({{u"bizOrderId"_s, u"S2"_s}, {u"bizOrderId_fk"_s, u"B2"_s}}));
    f->lists->RefreshData(sold);

    f->lists->OpenLink(sold, OrderRow::OrderId); // no selection
    QVERIFY(f->openedLinks.isEmpty());

    f->lists->selection(sold)->select(f->lists->model(sold)->index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f->lists->selection(sold)->select(f->lists->model(sold)->index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f->lists->OpenLink(sold, OrderRow::OtherOrderId); // first selected row has no other number
    QVERIFY(f->openedLinks.isEmpty());
    f->lists->OpenLink(sold, OrderRow::OrderId);
    QCOMPARE(f->openedLinks,
             QList<QUrl>{QUrl("http://127.0.0.1:9/trade/trade/detail/trade_item_detail.htm"
                              u"?bizOrderId=3141592653"_s)});
}

QTEST_MAIN(TestOrderLists)
#include "tst_orderlists.moc"
