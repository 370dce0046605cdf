// The smart association against a fixture of sold and bought orders as suppliers retype them,
// with the traps a careless match would fall into. Orders are stored by the download's own insert,
// so the keys are the ones the program writes.

#include "orderfixture.h"

#include "base/logincontext.h"
#include "download/detailprocessor.h"
#include "orders/refundstate.h"
#include "orders/smartmatch.h"
#include "store/matchkeystore.h"
#include "store/storequery.h"
#include "views/tooltiptext.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr Side bought = Side::Bought;
constexpr Side sold = Side::Sold;

// The helpers below fill this by position, so the order of the members is part of its use.
struct FixtureOrder
{
    QString number;
    QString addr;
    QString name;
    // May be empty when the supplier wrote the mobile only into the address text, as in B06.
    QString mobile;
    // Empty in all orders the helpers build.
    QString phone;
    QString waybill; // bought orders: the supplier's waybill, which names them in the sold list
};

// A sold order and what a person comparing the orders would say of it.
struct SoldExpectation
{
    FixtureOrder order;
    QString pairedWaybill;     // the waybill of the bought order a person pairs it with; else empty
    QString confidence;        // shown on the paired row
    bool ticked = false;       // the paired row is ticked
    QStringList otherWaybills; // other candidates shown beside it, never ticked
};

// Sales and purchases that are stored together. `name` is a borrowed pointer to a string literal;
// it labels the test row and is the key for fixtureCase().
struct FixtureCase
{
    const char *name = nullptr;
    QList<SoldExpectation> sold;
    QList<FixtureOrder> bought;
};

const QString street = u"文三路100号阳光花园3幢2单元501室"_s;

// Five pieces joined by full-width commas: name, mobile, an empty phone, region with street, and a
// fixed postcode. The doubled comma is the empty phone; dropping it would shift the postcode to
// another position.
QString marketplaceAddress(const QString &name, const QString &mobile, const QString &rest)
{
    return name + u"，"_s + mobile + u"，，"_s + rest + u"，310000"_s;
}

// Built from `street`, which must stay defined above it: namespace variables of one file are
// initialised in order of definition.
const QString zhejiang = u"浙江省 杭州市 西湖区 "_s + street;

// The sold order a consumer placed: the marketplace's own form of the address.
FixtureOrder soldOrder(const QString &number, const QString &name, const QString &mobile,
                       const QString &rest = zhejiang)
{
    // The mobile goes both into the address text and into its own field. The waybill stays empty,
    // because a sale gets one only from a matched purchase.
    return {number, marketplaceAddress(name, mobile, rest), name, mobile, {}, {}};
}

// A bought order as its supplier wrote it, with the receiver's mobile in the receiver fields.
FixtureOrder boughtOrder(const QString &number, const QString &addr, const QString &name,
                         const QString &mobile, const QString &waybill)
{
    return {number, addr, name, mobile, {}, waybill};
}

// One sale with the purchase a person pairs it with.
FixtureCase onePair(const char *name, const FixtureOrder &sale, const FixtureOrder &purchase,
                    const QString &confidence, bool ticked)
{
    // The expected waybill is taken from the purchase itself, so the two cannot drift apart. The
    // purchase needs a waybill, since an empty one would mean that no pair is expected.
    return {name, {{sale, purchase.waybill, confidence, ticked, {}}}, {purchase}};
}

// Cases are tested alone and all in one store, so a new one needs order numbers, mobiles and
// waybills that no other case uses. Otherwise its orders would become candidates for another
// case's sales.
QList<FixtureCase> fixtureCases()
{
    // A mobile typed another way lands in the address text as well as in the receiver field, so
    // both spellings have to be understood.
    const auto same = [](const QString &number, const QString &name, const QString &mobile,
                         const QString &waybill) {
        return boughtOrder(number, marketplaceAddress(name, mobile, zhejiang), name, mobile,
                           waybill);
    };
    // In these cases only this confidence earns a tick, and only without a rival: S13 matches W13
    // exactly, but W14 fits just as well, so the row stays unticked.
    const QString exact = u"完全一致"_s;
    // Mobile and one of name or address agree while the other was retyped, as in S08 and S09. The
    // pair is shown, and ticking it is left to the seller.
    const QString high = u"高"_s;
    // An empty paired waybill means that the sale may show none: S10's purchase has no waybill
    // yet, S15's mobile is one digit off, and S16's purchase shares only the mobile. S17 shows
    // both purchases, and the one to the earlier address costs the exact match its tick.
    return {
        onePair("same texts", soldOrder(u"S01"_s, u"张三"_s, u"13800000001"_s),
                same(u"B01"_s, u"张三"_s, u"13800000001"_s, u"W01"_s), exact, true),
        onePair("full-width digits and commas", soldOrder(u"S02"_s, u"李四"_s, u"13800000002"_s),
                boughtOrder(u"B02"_s,
                            u"李四，１３８０００００００２，浙江省，杭州市，西湖区，"
                            "文三路１００号阳光花园３幢２单元５０１室"_s,
                            u"李四"_s, u"１３８０００００００２"_s, u"W02"_s),
                exact, true),
        onePair("region suffixes left out", soldOrder(u"S03"_s, u"王五"_s, u"13800000003"_s),
                boughtOrder(u"B03"_s, u"王五 13800000003 浙江 杭州 西湖 "_s + street, u"王五"_s,
                            u"13800000003"_s, u"W03"_s),
                exact, true),
        onePair("+86 and blanks in the mobile", soldOrder(u"S04"_s, u"赵六"_s, u"13800000004"_s),
                same(u"B04"_s, u"赵六"_s, u"+86 138 0000 0004"_s, u"W04"_s), exact, true),
        onePair("dashes in the mobile, blank in the name",
                soldOrder(u"S05"_s, u"孙七"_s, u"13800000005"_s),
                same(u"B05"_s, u"孙 七"_s, u"138-0000-0005"_s, u"W05"_s), exact, true),
        onePair("mobile only in the address text", soldOrder(u"S06"_s, u"周八"_s, u"13800000006"_s),
                boughtOrder(u"B06"_s, u"周八 13800000006 杭州市西湖区"_s + street, u"周八"_s, {},
                            u"W06"_s),
                exact, true),
        onePair(
            "municipality named twice, postcode left out",
            soldOrder(u"S07"_s, u"吴九"_s, u"13800000007"_s, u"北京 北京市 朝阳区 建国路88号"_s),
            boughtOrder(u"B07"_s, u"吴九,13800000007,北京市朝阳区建国路88号"_s, u"吴九"_s,
                        u"13800000007"_s, u"W07"_s),
            exact, true),
        // Without the phone the address has four pieces, and the receiver fields stay empty.
        onePair("phone left out, receiver fields empty",
                soldOrder(u"S19"_s, u"冯雪"_s, u"13800000019"_s),
                boughtOrder(u"B19"_s, u"冯雪，13800000019，"_s + zhejiang + u"，310000"_s, {}, {},
                            u"W19"_s),
                exact, true),
        onePair("a word of the address retyped", soldOrder(u"S08"_s, u"郑十"_s, u"13800000008"_s),
                boughtOrder(
                    u"B08"_s,
                    marketplaceAddress(u"郑十"_s, u"13800000008"_s,
                                       u"浙江省 杭州市 西湖区 文三路100号阳光花园3栋2单元501"_s),
                    u"郑十"_s, u"13800000008"_s, u"W08"_s),
                high, false),
        onePair("receiver written as a title", soldOrder(u"S09"_s, u"陈明"_s, u"13800000009"_s),
                same(u"B09"_s, u"陈先生"_s, u"13800000009"_s, u"W09"_s), high, false),
        // The supplier has not shipped: nothing to ship, nothing ticked.
        {"no waybill yet",
         {{soldOrder(u"S10"_s, u"林红"_s, u"13800000010"_s), {}, {}, false, {}}},
         {same(u"B10"_s, u"林红"_s, u"13800000010"_s, {})}},
        // Traps.
        {"two customers at one address",
         {{soldOrder(u"S11"_s, u"何军"_s, u"13800000011"_s), u"W11"_s, exact, true, {}},
          {soldOrder(u"S12"_s, u"何丽"_s, u"13800000012"_s), u"W12"_s, exact, true, {}}},
         {same(u"B11"_s, u"何军"_s, u"13800000011"_s, u"W11"_s),
          same(u"B12"_s, u"何丽"_s, u"13800000012"_s, u"W12"_s)}},
        // Which purchase serves which sale nobody can tell from the texts: both are shown,
        // neither is ticked.
        {"one customer buying twice",
         {{soldOrder(u"S13"_s, u"高峰"_s, u"13800000013"_s), u"W13"_s, exact, false, {u"W14"_s}},
          {soldOrder(u"S14"_s, u"高峰"_s, u"13800000013"_s), u"W14"_s, exact, false, {u"W13"_s}}},
         {same(u"B13"_s, u"高峰"_s, u"13800000013"_s, u"W13"_s),
          same(u"B14"_s, u"高峰"_s, u"13800000013"_s, u"W14"_s)}},
        {"a mobile that differs in one digit",
         {{soldOrder(u"S15"_s, u"罗兰"_s, u"13800000015"_s), {}, {}, false, {}}},
         {same(u"B15"_s, u"罗兰"_s, u"13800000016"_s, u"W15"_s)}},
        {"one mobile, another person elsewhere",
         {{soldOrder(u"S16"_s, u"马超"_s, u"13800000017"_s), {}, {}, false, {}}},
         {boughtOrder(u"B16"_s,
                      marketplaceAddress(u"马云飞"_s, u"13800000017"_s,
                                         u"广东省 深圳市 南山区 科技园路8号"_s),
                      u"马云飞"_s, u"13800000017"_s, u"W16"_s)}},
        {"the customer's earlier address beside the right one",
         {{soldOrder(u"S17"_s, u"胡杰"_s, u"13800000018"_s), u"W17"_s, exact, false, {u"W18"_s}}},
         {same(u"B17"_s, u"胡杰"_s, u"13800000018"_s, u"W17"_s),
          boughtOrder(u"B18"_s,
                      marketplaceAddress(u"胡杰"_s, u"13800000018"_s,
                                         u"江苏省 南京市 鼓楼区 中山北路9号"_s),
                      u"胡杰"_s, u"13800000018"_s, u"W18"_s)}},
    };
}

FixtureCase fixtureCase(const char *name)
{
    // The temporary list lives until the loop ends, and the match is returned as a copy. An
    // unknown name aborts the run in qFatal(), so a mistyped name cannot pass as an empty case.
    for (const FixtureCase &each : fixtureCases()) {
        if (qstrcmp(each.name, name) == 0)
            return each;
    }
    qFatal("no fixture case %s", name);
}

void storeOrder(Store &store, Side side, const FixtureOrder &order, const QString &owner)
{
    OrderRecord record;
    // `owner` is the program's own account, which is the buyer on the bought side and the seller
    // on the sold side. The other party is a fixed name.
    record.nick = side == bought ? owner : u"tb_buyer"_s;
    record.seller_nick = side == bought ? u"supplier"_s : owner;
    // The sale is paid but not shipped, which its row needs in order to be ticked.
    record.trade_status = side == bought ? u"卖家已发货"_s : u"买家已付款"_s;
    record.bizOrderId = order.number;
    // All orders get noon of the same day, inside the list's range. A test that needs one outside
    // has to change the date afterwards.
    record.dealtime = OrderFixture::dealDay.toString(u"yyyy-MM-dd"_s) + u" 12:00:00"_s;
    record.real_price = u"25"_s;
    record.post_fee = u"0"_s;
    // Method, company and waybill are filled or left empty together, so an order without a waybill
    // carries no half-filled shipment.
    record.logistics_type = order.waybill.isEmpty() ? QString() : u"快递"_s;
    record.logistics_company = order.waybill.isEmpty() ? QString() : u"圆通"_s;
    record.logistics_id = order.waybill;
    record.addr = order.addr;
    record.receiver_name = order.name;
    record.receiver_mobile = order.mobile;
    record.receiver_phone = order.phone;
    StoreQuery query(store);
    InsertOrderRow(query, side, CheckedOrderRow(record));
}

void storeCase(OrderFixture &f, const FixtureCase &fixtureCase)
{
    // The owners are the accounts currently logged in; the refresh statement selects by the same
    // short name, so orders of another account would not be listed.
    for (const SoldExpectation &expectation : fixtureCase.sold)
        storeOrder(*f.store, sold, expectation.order, f.login.currentSellAccountShort);
    for (const FixtureOrder &order : fixtureCase.bought)
        storeOrder(*f.store, bought, order, f.login.currentBuyAccountShort);
}

// The sold list's rows of one sold order.
QList<const OrderRow *> rowsOf(const OrderListModel &list, const QString &number)
{
    // One sale can take several rows, one for each candidate purchase. The pointers refer to the
    // model's own rows, so they must not be kept across a refresh.
    QList<const OrderRow *> rows;
    for (const OrderRow &row : list.rows()) {
        if (row.subItem(OrderRow::OrderId) == number)
            rows.append(&row);
    }
    return rows;
}

// The counts add up over all cases passed to checkCases(), so one tally can describe a single case
// or the whole fixture.
struct Tally
{
    int pairs = 0;      // sold orders a person pairs with a bought order
    int found = 0;      // ... whose bought order the list shows beside them
    int ticked = 0;     // ... and ticks
    int wrongTicks = 0; // ticked rows whose bought order is not the one a person pairs
};

// Compares the sold list with what a person says of every sold order of `cases`.
void checkCases(const OrderListModel &list, const QList<FixtureCase> &cases, Tally &tally)
{
    for (const FixtureCase &fixtureCase : cases) {
        for (const SoldExpectation &expectation : fixtureCase.sold) {
            const QString what =
                QString::fromLatin1(fixtureCase.name) + u": "_s + expectation.order.number;
            const QList<const OrderRow *> rows = rowsOf(list, expectation.order.number);
            // A sale without any match must still be listed. The QVERIFY and QCOMPARE macros
            // return from this function only, so the caller continues after a failure.
            QVERIFY2(!rows.isEmpty(), qPrintable(what));
            QStringList shown;
            for (const OrderRow *row : rows) {
                const QString &waybill = row->subItem(OrderRow::Waybill);
                if (!waybill.isEmpty())
                    shown.append(waybill);
                // Counted before the check that follows, because that check leaves the function
                // when it fails and the wrong tick would be missing from the tally.
                if (row->checked && waybill != expectation.pairedWaybill)
                    ++tally.wrongTicks;
                QVERIFY2(!row->checked || waybill == expectation.pairedWaybill, qPrintable(what));
                // The test for an empty waybill keeps sales without a pair out of this branch:
                // there both sides are empty and would compare equal.
                if (waybill == expectation.pairedWaybill && !waybill.isEmpty()) {
                    QCOMPARE(row->matchConfidence, expectation.confidence);
                    QVERIFY2(row->checked == expectation.ticked, qPrintable(what));
                    tally.ticked += row->checked ? 1 : 0;
                }
            }
            // The rows must show exactly the pair and its rivals. For S13 that is W13 and W14; a
            // third waybill, or one shown twice, fails the comparison.
            QStringList expected = expectation.otherWaybills;
            if (!expectation.pairedWaybill.isEmpty())
                expected.append(expectation.pairedWaybill);
            // Sorted on both sides because the order of a sale's rows is not part of the
            // expectation.
            shown.sort();
            expected.sort();
            QCOMPARE(shown, expected);
            if (!expectation.pairedWaybill.isEmpty()) {
                ++tally.pairs;
                tally.found += shown.contains(expectation.pairedWaybill) ? 1 : 0;
            }
        }
    }
}

} // namespace

// Lets test data columns hold these types. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FixtureCase)
Q_DECLARE_METATYPE(ShipmentHold)

class TestSmartMatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void fixturePairs_data();
    void fixturePairs();
    void wholeFixtureInOneStore();
    void storedRowsGetTheirKeysOnce();
    void boughtOrdersOutsideTheRangeTakeNoPart();
    void narrowedListStillSeesOtherClaims();
    void confidenceColumnComesWithTheMode();
    void pairsThatAgreeInNothingStayInTheStore_data();
    void pairsThatAgreeInNothingStayInTheStore();

private:
    void refreshSmart();
    // Belongs to one run of one test function; init() replaces it, so nothing stored by a data row
    // reaches the next.
    std::unique_ptr<OrderFixture> f;
};

void TestSmartMatch::initTestCase_data()
{
    // Global data: each test function, with each of its own data rows, runs once for every backend
    // listed here.
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestSmartMatch::init()
{
    QFETCH_GLOBAL(QString, backend);
    f = std::make_unique<OrderFixture>(backend);
}

void TestSmartMatch::cleanup()
{
    // cleanup() is also called after a failed test, so the fixture is released before the next one
    // is made.
    f.reset();
}

void TestSmartMatch::refreshSmart()
{
    // The mode has to be set before the refresh, which reads the pairs according to it.
    f->lists->setAssociationMode(SmartMatch);
    f->lists->RefreshData(sold);
    // A message collected during the refresh counts as a failure, even if the rows look right.
    QVERIFY(f->messages.isEmpty());
}

void TestSmartMatch::fixturePairs_data()
{
    QTest::addColumn<FixtureCase>("pairs");
    for (const FixtureCase &each : fixtureCases())
        QTest::newRow(each.name) << each;
}

void TestSmartMatch::fixturePairs()
{
    QFETCH(FixtureCase, pairs);
    // The case is alone in its store here, so a failure is due to its own orders.
    // wholeFixtureInOneStore() adds the influence of the others.
    storeCase(*f, pairs);
    refreshSmart();
    Tally tally;
    checkCases(*f->lists->model(sold), {pairs}, tally);
}

void TestSmartMatch::wholeFixtureInOneStore()
{
    const QList<FixtureCase> cases = fixtureCases();
    // All cases are stored before the single refresh, so each sale meets the purchases of every
    // other case.
    for (const FixtureCase &each : cases)
        storeCase(*f, each);
    refreshSmart();
    Tally tally;
    checkCases(*f->lists->model(sold), cases, tally);
    QCOMPARE(tally.wrongTicks, 0);
    // Printed on success too, to show how many pairs are found and ticked. Only the wrong ticks
    // are asserted as a number; the rest is compared per sale in checkCases().
    qInfo("fixture: %d pairs a person makes, %d found, %d ticked, %d wrong ticks", tally.pairs,
          tally.found, tally.ticked, tally.wrongTicks);
}

// Rows stored before the keys existed (raw inserts here) get them from the fill, which leaves
// nothing to do a second time.
void TestSmartMatch::storedRowsGetTheirKeysOnce()
{
    // The sale has its mobile only in the address text, with blanks, while the purchase has it in
    // the receiver field with +86. Both must end in the same key for the match below.
    f->insertOrder(sold, {{u"bizOrderId"_s, u"S1"_s},
                          {u"addr"_s, u"张三，138 0000 0001，浙江省 杭州市 文三路1号"_s},
                          {u"receiver_name"_s, u"张三"_s}});
    f->insertOrder(bought, {{u"bizOrderId"_s, u"B1"_s},
                            {u"addr"_s, u"浙江 杭州 文三路1号"_s},
                            {u"receiver_name"_s, u"张三"_s},
                            {u"receiver_mobile"_s, u"+8613800000001"_s},
                            {u"logistics_id"_s, u"W1"_s}});
    // One row on each side; the count covers both tables.
    QCOMPARE(CountRowsWithoutMatchKeys(*f->store), 2);
    QVERIFY(HasRowsWithoutMatchKeys(*f->store));
    QList<std::pair<int, int>> progress;
    QVERIFY(FillMatchKeys(*f->store, [&progress](int done, int total) {
        progress.append({done, total});
        return true;
    }));
    // Progress is reported before the first row, as 0 of 2, and ends at 2 of 2. The steps between
    // are left open.
    QCOMPARE(progress.constFirst(), std::make_pair(0, 2));
    QCOMPARE(progress.constLast(), std::make_pair(2, 2));
    QCOMPARE(CountRowsWithoutMatchKeys(*f->store), 0);
    QVERIFY(!HasRowsWithoutMatchKeys(*f->store));

    StoreQuery query(*f->store);
    // The purchase's keys: the mobile loses +86, and the address loses its province and blanks.
    // The sale's address, written with 省 and 市, has to shrink to the same text, or the confidence
    // below could not be exact.
    query.AddSqlLine(u"select match_mobile,match_name,match_addr from TB_Order_Source"_s);
    query.OpenQuery();
    QCOMPARE(query.FieldAt(0).text(), u"13800000001"_s);
    QCOMPARE(query.FieldAt(1).text(), u"张三"_s);
    QCOMPARE(query.FieldAt(2).text(), u"杭州文三路1号"_s);
    query.CloseQuery();

    refreshSmart();
    const OrderListModel &list = *f->lists->model(sold);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.row(0).subItem(OrderRow::Waybill), u"W1"_s);
    QCOMPARE(list.row(0).matchConfidence, u"完全一致"_s);
    QVERIFY(list.row(0).checked);
}

void TestSmartMatch::boughtOrdersOutsideTheRangeTakeNoPart()
{
    const FixtureCase twice = fixtureCase("one customer buying twice");
    // Only the first sale and the first purchase of the case, S13 and B13, which alone make a sure
    // pair.
    storeCase(*f, {twice.name, {twice.sold.constFirst()}, {twice.bought.constFirst()}});
    // The customer's purchase of last month, before the list's range.
    FixtureOrder earlier = twice.bought.constLast();
    // storeOrder() dates B14 like the others, so the update below has to move it out of the range.
    storeOrder(*f->store, bought, earlier, f->login.currentBuyAccountShort);
    StoreQuery query(*f->store);
    query.AddSqlLine(u"update TB_Order_Source set dealtime='2024-04-01 09:00:00' where "
                     "bizOrderId='B14'"_s);
    query.ExecuteStatement();

    refreshSmart();
    const OrderListModel &list = *f->lists->model(sold);
    QCOMPARE(list.rowCount(), 1);
    // With both purchases in range, the fixture case expects this row unticked and W14 beside it.
    // The tick shows that B14 is not even counted as a rival.
    QCOMPARE(list.row(0).subItem(OrderRow::Waybill), u"W13"_s);
    QVERIFY(list.row(0).checked);
}

// A keyword shows one of two sales to one customer: the other still claims the purchases.
void TestSmartMatch::narrowedListStillSeesOtherClaims()
{
    const FixtureCase twice = fixtureCase("one customer buying twice");
    // Two sales, S13 and S14, but only the purchase with W13, which fits both equally well.
    storeCase(*f, {twice.name, twice.sold, {twice.bought.constFirst()}});
    f->filters[sold].keyword = u"S13"_s;
    refreshSmart();
    const OrderListModel &list = *f->lists->model(sold);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.row(0).subItem(OrderRow::Waybill), u"W13"_s);
    QVERIFY(!list.row(0).checked);
    // The keyword hides S14, yet the note counts 2 sold orders: claims are counted beyond the rows
    // shown.
    QCOMPARE(list.row(0).hold, ShipmentHold::UncertainMatch);
    QVERIFY(list.row(0).holdNote.contains(u"2 个卖出订单"_s));

    f->filters[sold].keyword.clear();
    // The status filter now lets both sales through, and neither may be ticked, since each is the
    // other's rival.
    f->filters[sold].statusTicked = {false, true, false, false, false};
    refreshSmart();
    QCOMPARE(list.rowCount(), 2);
    QVERIFY(!list.row(0).checked && !list.row(1).checked);
}

void TestSmartMatch::confidenceColumnComesWithTheMode()
{
    storeCase(*f, fixtureCase("a word of the address retyped"));
    OrderListModel &list = *f->lists->model(sold);
    // The enumerators are column positions, so the last visible one plus 1 is the count. The
    // confidence column comes after the deadline and leaves the others in place.
    QCOMPARE(list.columnCount(), OrderListModel::DeadlineColumn + 1);
    refreshSmart();
    QCOMPARE(list.columnCount(), OrderListModel::ConfidenceColumn + 1);
    const int column = OrderListModel::ConfidenceColumn;
    QCOMPARE(list.headerData(column, Qt::Horizontal).toString(), u"匹配度"_s);
    QCOMPARE(list.index(0, column).data().toString(), u"高"_s);
    // Shown, not exported: the export files keep their columns.
    QCOMPARE(list.headerData(column, Qt::Horizontal, Qt::UserRole).toBool(), true);
    QCOMPARE(list.headerData(OrderListModel::DeadlineColumn, Qt::Horizontal, Qt::UserRole).toBool(),
             true);
    QCOMPARE(list.headerData(OrderListModel::PurchaseColumn, Qt::Horizontal, Qt::UserRole).toBool(),
             false);
    // Shippable but not sure: held for the seller, not red.
    QCOMPARE(list.row(0).hold, ShipmentHold::UncertainMatch);
    // A row without a colour gives an invalid QColor, which also differs from red, so no
    // particular colour is required.
    QVERIFY(list.index(0, 1).data(Qt::ForegroundRole).value<QColor>() != QColor(255, 0, 0));
    // The reason alone, as the batch's confirmation names it; the tooltip says what to do.
    QCOMPARE(list.row(0).holdNote, u"智能匹配: 匹配度高"_s);
    // The expected text goes through PlainToolTip() as well, so the comparison does not depend on
    // how that function formats it.
    QCOMPARE(list.index(0, 1).data(Qt::ToolTipRole).toString(),
             PlainToolTip(u"智能匹配: 匹配度高, 请核对后手动勾选"_s));
    // The column disappears with the change of mode alone, without a refresh.
    f->lists->setAssociationMode(ByAddress);
    QCOMPARE(list.columnCount(), OrderListModel::DeadlineColumn + 1);
    QCOMPARE(f->lists->model(bought)->columnCount(), OrderListModel::ColumnCount);
}

void TestSmartMatch::pairsThatAgreeInNothingStayInTheStore_data()
{
    QTest::addColumn<FixtureCase>("pairs");
    QTest::addColumn<QString>("purchaseRefund");
    QTest::addColumn<bool>("pairRead"); // on SQLite; the server sends every pair
    QTest::addColumn<QString>("confidence");
    QTest::addColumn<ShipmentHold>("hold");

    // The sale and purchase share a mobile and nothing else. Without a refund the pair need not be
    // read; with one it must be, since the hold comes from the purchase. Neither row shows a
    // waybill or a confidence.
    const FixtureCase elsewhere = fixtureCase("one mobile, another person elsewhere");
    QTest::newRow("another name, another address")
        << elsewhere << QString() << false << QString() << ShipmentHold::None;
    // The sold order's row tells that a purchase of its customer's mobile sends nothing.
    QTest::newRow("another name and address, purchase refunded")
        << elsewhere << RefundState::refunded() << true << QString()
        << ShipmentHold::PurchaseRefunded;
    // The name and the address both differ, but the address differs only in 幢 against 栋 and a
    // missing 室. A statement that dropped pairs on unequal addresses would lose this one, which
    // should be shown with low confidence.
    const FixtureCase alike{
        "another name, an address retyped",
        {{soldOrder(u"S20"_s, u"陈明"_s, u"13800000020"_s), u"W20"_s, u"低"_s, false, {}}},
        {boughtOrder(u"B20"_s,
                     marketplaceAddress(u"陈先生"_s, u"13800000020"_s,
                                        u"浙江省 杭州市 西湖区 文三路100号阳光花园3栋2单元501"_s),
                     u"陈先生"_s, u"13800000020"_s, u"W20"_s)}};
    QTest::newRow("another name, an address alike")
        << alike << QString() << true << u"低"_s << ShipmentHold::UncertainMatch;
}

// Pairs that agree in neither name nor address are left out by the statement on SQLite, which
// compares addresses as the program does; the list is the same either way.
void TestSmartMatch::pairsThatAgreeInNothingStayInTheStore()
{
    QFETCH(FixtureCase, pairs);
    QFETCH(QString, purchaseRefund);
    QFETCH(bool, pairRead);
    QFETCH(QString, confidence);
    QFETCH(ShipmentHold, hold);
    storeCase(*f, pairs);
    StoreQuery query(*f->store);
    if (!purchaseRefund.isEmpty()) {
        // No where clause is needed, as the case stores a single purchase. Parameters are numbered
        // from 1.
        query.SetSql(u"update TB_Order_Source set refund_state=?"_s);
        query.BindText(1, purchaseRefund);
        query.ExecuteStatement();
    }

    // Runs the refresh's statement directly, because the finished list cannot tell whether a pair
    // was dropped by the database or by the program.
    const BoundStatement statement =
        BuildRefreshStatement(sold, f->login.currentSellAccountShort, f->filters[sold], SmartMatch,
                              true, f->store->backend());
    query.ClearSql();
    for (const QString &line : statement.lines)
        query.AddSqlLine(line);
    query.BindTexts(statement.values);
    query.OpenQuery();
    // The sale keeps its row even when its purchase is left out; the purchase's columns are then
    // null.
    QCOMPARE(query.RowCount(), 1);
    // Has to be read while the query is open.
    const bool read = !query.FieldIsNull(u"bought_uniqid"_s);
    query.CloseQuery();
    // For the first data row this means false on SQLite and true on PostgreSQL. The expectations
    // after the refresh are the same for both.
    QCOMPARE(read, pairRead || f->store->backend() == StoreBackend::Postgresql);

    refreshSmart();
    const OrderListModel &list = *f->lists->model(sold);
    QCOMPARE(list.rowCount(), 1);
    const SoldExpectation &expected = pairs.sold.constFirst();
    QCOMPARE(list.row(0).subItem(OrderRow::OrderId), expected.order.number);
    QCOMPARE(list.row(0).subItem(OrderRow::Waybill), expected.pairedWaybill);
    QCOMPARE(list.row(0).matchConfidence, confidence);
    QCOMPARE(list.row(0).hold, hold);
    // Holds for all three data rows: no match, a refunded purchase and a low confidence each leave
    // the row unticked.
    QVERIFY(!list.row(0).checked);
}

// Unlike an appless main, this creates an application object before the tests run.
QTEST_MAIN(TestSmartMatch)
#include "tst_smartmatch.moc"
