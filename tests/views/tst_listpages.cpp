#include "base/filedialog.h"
#include "exchange/listexport.h"
#include "orderfixture.h"
#include "orders/refundstate.h"
#include "store/matchkeystore.h"
#include "store/storequery.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// A list read a page at a time decides every row as the whole list decides it: the pages of a
// store full of traps (orders of several records, several purchases of one record, waybills on
// several orders, typed differently, used by the journal, refunds on both sides, the smart
// association's doubts, deal times alike) against the list read and decided in one pass, in
// every association mode, on both engines.
class TestListPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void pagesDecideAsTheWholeList_data();
    void pagesDecideAsTheWholeList();
    void countIsTheWholeListsRows_data();
    void countIsTheWholeListsRows();
    void refreshFillsTheRowsOfTheListBeforeAsNewOnes_data();
    void refreshFillsTheRowsOfTheListBeforeAsNewOnes();
    void totalComesOnceTheOtherListsRefreshEnds();
    void wholeListTakesBackAPagesTick_data();
    void wholeListTakesBackAPagesTick();
    void aSetTickOutlivesTheWholeList();
    void boughtPagesFollowEachOther();
    void cancelledReadLeavesTheRestToRead();
    void walkShowsThePanelAndStopsAtItsCancel();
    void cancelledFirstPageTicksNothing();
    void refreshDropsTheOldPages();
    void noPageIsReadWhileTheStoreIsBusy();
    void failedReadLeavesTheListIncomplete();
    void pageStatementsLookTheirRecordsUp_data();
    void pageStatementsLookTheirRecordsUp();
    void walkDecidesAsTheWholeList_data();
    void walkDecidesAsTheWholeList();
    void walkAsksForTheWholeListWhereAPageCannotDecide();
    void batchTakesTheRowsNotReadOnce();
    void tickAllRemembersTheRowsNotRead();
    void selectAllRemembersTheRowsNotRead();
    void exportStreamsTheRowsNotRead_data();
    void exportStreamsTheRowsNotRead();
    void totalIsCountedFromTheIndexes_data();
    void totalIsCountedFromTheIndexes();
    void smartJoinReadsNoRowsOfThePurchases();

private:
    void fillTrapStore(quint32 seed);
    // The trap store, the filter and the association mode of the data row
    // (pagesDecideAsTheWholeList_data).
    void setUpTrapList();
    // A sold order and its purchase, matched by their address, which ships `waybill`.
    void insertMatchedPair(const QString &order, const QString &dealTime, const QString &waybill);
    // Every row of the sold list as its texts, tick, hold and confidence, in list order.
    [[nodiscard]] QStringList soldRows() const;
    // The ticked rows of the sold list as the batch takes them (ShipmentRows::forEachTickedRow).
    [[nodiscard]] QStringList tickedShipments() const;
    // The file an export of the list writes.
    [[nodiscard]] QByteArray exportedBytes(Side side, const QString &name);
    // Reads the list with pages of `first` and then `next` records, page by page as a view does;
    // after each page the rows read must be the start of `whole`, decided alike.
    void readInPages(int first, int next, const QStringList &whole);
    [[nodiscard]] QString queryPlan(const BoundStatement &statement) const;
    std::unique_ptr<OrderFixture> f;
};

namespace {
constexpr Side bought = Side::Bought;
constexpr Side sold = Side::Sold;

struct Person
{
    QString name;
    QString mobile;
    QString phone;
    QString address;
};

// Buyers, two of them with one mobile number.
const QList<Person> &people()
{
    static const QList<Person> all = [] {
        const QStringList surnames{u"张"_s, u"王"_s, u"李"_s, u"刘"_s, u"陈"_s, u"杨"_s};
        const QStringList cities{u"北京市海淀区"_s, u"上海市浦东新区"_s, u"广州市天河区"_s,
                                 u"深圳市南山区"_s, u"杭州市西湖区"_s,   u"成都市武侯区"_s};
        QList<Person> people;
        for (int i = 0; i < 36; ++i) {
            people.append({surnames.at(i % 6) + QString::number(i),
                           u"1380000%1"_s.arg(i == 35 ? 0 : i, 4, 10, QChar(u'0')),
                           i % 5 == 0 ? u"010-%1"_s.arg(i) : QString(),
                           cities.at(i / 6) + u"中山路%1号"_s.arg(i)});
        }
        return people;
    }();
    return all;
}

// Waybills that trap: typed alike but for blanks, dashes and case, so that they are one
// shipment; shipped before by the journal; none at all.
const QStringList &trapWaybills()
{
    static const QStringList pool{u"YT100"_s, u"yt 100"_s, u"SF-200"_s, u"SF200"_s,
                                  u"JD400"_s, u"YD501"_s,  u""_s};
    return pool;
}
} // namespace

void TestListPages::initTestCase_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestListPages::init()
{
    QFETCH_GLOBAL(QString, backend);
    f = std::make_unique<OrderFixture>(backend);
}

void TestListPages::cleanup()
{
    f.reset();
}

void TestListPages::fillTrapStore(quint32 seed)
{
    QRandomGenerator random(seed);
    const auto pick = [&random](const auto &list) {
        return list.at(static_cast<qsizetype>(random.bounded(static_cast<quint32>(list.size()))));
    };
    const QString day = OrderFixture::dealDay.toString(u"yyyy-MM-dd");
    // Few deal times: many records share one, and the list's order must still be one order.
    const QStringList times{
        QString(day + u" 12:00:00"_s), QString(day + u" 12:00:00"_s), QString(day + u" 09:30:00"_s),
        QString(OrderFixture::dealDay.addDays(-1).toString(u"yyyy-MM-dd") + u" 18:00:00"_s)};
    QStringList refunds(10);
    refunds << RefundState::requested() << RefundState::refunded() << RefundState::closed();
    int plainWaybill = 0;
    // Most waybills are a parcel's own; one in four is a trap.
    const auto waybill = [&] {
        if (random.bounded(4u) == 0)
            return pick(trapWaybills());
        return QString(u"ZT"_s + QString::number(++plainWaybill));
    };
    int orderNumber = 0;
    for (int record = 0; record < 46;) {
        const QString order = QString(u"S"_s + QString::number(++orderNumber));
        const QString time = pick(times);
        // Most orders hold one record; the records of one order share the buyer.
        const int items = random.bounded(4u) == 0 ? 2 + static_cast<int>(random.bounded(2u)) : 1;
        const Person &buyer = pick(people());
        for (int item = 0; item < items; ++item, ++record) {
            // An address typed a little differently keeps the smart association in doubt.
            const QString address =
                random.bounded(4u) == 0 ? QString(buyer.address + u" 门卫室"_s) : buyer.address;
            const int status =
                random.bounded(6u) == 0 ? 1 + static_cast<int>(random.bounded(5u)) : BuyerPaid;
            const bool virtualGoods = random.bounded(12u) == 0;
            f->insertOrder(sold, {{u"bizOrderId"_s, order},
                                  {u"dealtime"_s, time},
                                  {u"trade_status"_s, status},
                                  {u"addr"_s, address},
                                  {u"receiver_name"_s, buyer.name},
                                  {u"receiver_mobile"_s, buyer.mobile},
                                  {u"receiver_phone"_s, buyer.phone},
                                  {u"refund_state"_s, pick(refunds)},
                                  {u"logistics_type"_s, virtualGoods ? u"虚拟物品"_s : u"快递"_s},
                                  {u"logistics_company"_s, u"圆通速递"_s},
                                  {u"logistics_id"_s, waybill()}});
        }
    }
    // A purchase for most buyers, a second one for some.
    for (int purchase = 0; purchase < 44; ++purchase) {
        const Person &buyer = purchase < 36 ? people().at(purchase) : pick(people());
        const QString address =
            random.bounded(5u) == 0 ? QString(buyer.address + u"(代收点)"_s) : buyer.address;
        const int status = random.bounded(10u) == 0 ? TradeClosed : SellerShipped;
        f->insertOrder(bought,
                       {{u"bizOrderId"_s, QString(u"B"_s + QString::number(purchase))},
                        {u"bizOrderId_fk"_s,
                         QString(u"S"_s + QString::number(1 + random.bounded(orderNumber)))},
                        {u"dealtime"_s, pick(times)},
                        {u"trade_status"_s, status},
                        {u"addr"_s, address},
                        {u"receiver_name"_s, random.bounded(8u) == 0 ? u"某人"_s : buyer.name},
                        {u"receiver_mobile"_s, buyer.mobile},
                        {u"receiver_phone"_s, buyer.phone},
                        {u"refund_state"_s, pick(refunds)},
                        {u"logistics_type"_s, u"快递"_s},
                        {u"logistics_company"_s, u"圆通速递"_s},
                        {u"logistics_id"_s, waybill()}});
    }
    // Waybills shipped before on orders the list does not show.
    StoreQuery query(*f->store);
    query.AddSqlLine(u"insert into TB_Ship_Journal(bizOrderId,seller_nick,logistics_id,state)"_s);
    query.AddSqlLine(u"values ('X1','shop01','JD400','confirmed'),"
                     "('X2','shop01','ydd 501','confirmed')"_s);
    query.ExecuteStatement();
    QVERIFY(FillMatchKeys(*f->store));
}

void TestListPages::setUpTrapList()
{
    QFETCH(int, mode);
    QFETCH(quint32, seed);
    QFETCH(bool, narrowed);
    fillTrapStore(seed);
    if (narrowed)
        f->filters[sold].statusTicked = {false, true, false, false, false};
    f->lists->setAssociationMode(AssociationMode(mode));
}

void TestListPages::insertMatchedPair(const QString &order, const QString &dealTime,
                                      const QString &waybill)
{
    const QString address = u"地址 "_s + order;
    f->insertOrder(sold,
                   {{u"bizOrderId"_s, order}, {u"dealtime"_s, dealTime}, {u"addr"_s, address}});
    f->insertOrder(bought, {{u"addr"_s, address}, {u"logistics_id"_s, waybill}});
}

namespace {
QString rowText(const OrderRow &row)
{
    QStringList cells{row.caption};
    for (const QString &cell : row.subItems)
        cells.append(cell);
    cells << (row.checked ? u"ticked"_s : u"-"_s) << QString::number(int(row.hold)) << row.holdNote
          << row.matchConfidence;
    return cells.join(u'|');
}

QString shipmentText(const ShipmentRow &row)
{
    return QStringList{row.uniqid,  row.orderNumber,          row.waybill,
                       row.company, row.purchase.orderNumber, QString::number(int(row.hold)),
                       row.holdNote}
        .join(u'|');
}
} // namespace

QStringList TestListPages::soldRows() const
{
    const OrderListModel &model = *f->lists->model(sold);
    QStringList rows;
    for (int index = 0; index < model.rowCount(); ++index)
        rows.append(rowText(model.row(index)));
    return rows;
}

QStringList TestListPages::tickedShipments() const
{
    QStringList rows;
    const bool read = f->lists->model(sold)->forEachTickedRow(
        [&rows](const ShipmentRow &row) { rows.append(shipmentText(row)); });
    if (!read)
        rows.append(u"(not read)"_s);
    return rows;
}

QByteArray TestListPages::exportedBytes(Side side, const QString &name)
{
    const QString path = f->folder.filePath(name + u".csv"_s);
    FileDialog::setNextFileName(path);
    OrderListModel &list = *f->lists->model(side);
    const RunOutcome outcome = ExportCSV(f->prompts, list, u"已卖_"_s, ExportRecord::CellsOnly,
                                         [&list](int first, int count, const auto &write) {
                                             return list.forEachUnreadRecord(first, count, write);
                                         });
    QFile file(path);
    if (!outcome.done() || !file.open(QIODevice::ReadOnly))
        return "(not written)";
    return file.readAll();
}

void TestListPages::readInPages(int first, int next, const QStringList &whole)
{
    f->lists->setPageSizes(first, next);
    f->lists->RefreshData(sold);
    OrderListModel &model = *f->lists->model(sold);
    for (;;) {
        // The last page makes the list whole and has it decided again: what each page decided
        // by itself is seen before that.
        const QStringList paged = soldRows();
        QVERIFY(paged.size() <= whole.size());
        for (qsizetype i = 0; i < paged.size(); ++i) {
            QVERIFY2(paged.at(i) == whole.at(i),
                     qPrintable(u"pages of %1 then %2, row %3\n paged: %4\n whole: %5"_s.arg(first)
                                    .arg(next)
                                    .arg(i)
                                    .arg(paged.at(i), whole.at(i))));
        }
        if (!model.canFetchMore({}))
            break;
        model.fetchMore({});
    }
    QVERIFY(!model.hasUnreadRows());
    QCOMPARE(soldRows(), whole);
}

void TestListPages::pagesDecideAsTheWholeList_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("narrowed"); // a status filter: smart claims come from the range
    const std::array names{
        "none", "address", "order numbers", "receiver, mobile, phone", "receiver, mobile", "smart"};
    for (int mode = 0; mode < AssociationModeCount; ++mode) {
        for (quint32 seed : {7u, 3u}) {
            QTest::addRow("%s, seed %u", names.at(mode), seed) << mode << seed << false;
        }
        QTest::addRow("%s, paid only", names.at(mode)) << mode << 7u << true;
    }
}

void TestListPages::pagesDecideAsTheWholeList()
{
    QFETCH(int, mode);
    setUpTrapList();

    // The whole list in one pass: a first page of one record, then the rest.
    f->lists->setPageSizes(1, 1);
    f->lists->RefreshData(sold);
    QVERIFY(f->lists->readWholeList(sold));
    const QStringList whole = soldRows();
    if (qEnvironmentVariableIsSet("SHOW_ROWS"))
        qWarning().noquote() << whole.join(u'\n');
    QVERIFY(whole.size() > 40);
    // Rows ticked, and rows held by the rules a page cannot decide alone.
    QVERIFY(!whole.filter(u"|ticked|"_s).isEmpty());
    QVERIFY(!whole.filter(u"运单号重复"_s).isEmpty());
    if (mode != NoAssociation)
        QVERIFY(!whole.filter(u"多个采购订单"_s).isEmpty());

    for (const auto &[first, next] : {std::pair{1, 1}, {2, 3}, {5, 4}, {1000, 1}}) {
        readInPages(first, next, whole);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(f->messages.isEmpty());
}

void TestListPages::walkDecidesAsTheWholeList_data()
{
    pagesDecideAsTheWholeList_data();
}

// The rows not read yet, walked a page at a time without keeping them, are the rows of the whole
// list decided as a whole; the batch takes the ticked ones among them.
void TestListPages::walkDecidesAsTheWholeList()
{
    setUpTrapList();
    OrderListModel &model = *f->lists->model(sold);

    f->lists->setPageSizes(1, 1);
    f->lists->RefreshData(sold);
    QVERIFY(f->lists->readWholeList(sold));
    const QStringList whole = soldRows();
    QVERIFY(model.settleTicks());
    const QStringList ticked = tickedShipments();
    QVERIFY(!ticked.isEmpty());

    for (const auto &[first, next] : {std::pair{1, 1}, {2, 3}, {5, 4}, {1000, 1}}) {
        f->lists->setPageSizes(first, next);
        f->lists->RefreshData(sold);
        const int held = model.rowCount();
        QStringList walked = soldRows();
        QVERIFY(model.forEachUnreadPage([&walked](const std::vector<OrderRow> &page) {
            for (const OrderRow &row : page)
                walked.append(rowText(row));
        }));
        QCOMPARE(walked, whole);
        QVERIFY(model.settleTicks());
        QCOMPARE(tickedShipments(), ticked);
        QCOMPARE(model.rowCount(), held); // nothing walked was kept
    }
    QVERIFY(f->messages.isEmpty());
}

// A waybill typed in wide letters is found by its normal form only, which a page cannot look up:
// the batch has the whole list read and decided, as it always had.
void TestListPages::walkAsksForTheWholeListWhereAPageCannotDecide()
{
    insertMatchedPair(u"S1"_s, u"2024-05-10 12:00:00"_s, u"YT100"_s);
    insertMatchedPair(u"S2"_s, u"2024-05-09 12:00:00"_s, u"ＹＴ１００"_s);
    insertMatchedPair(u"S3"_s, u"2024-05-08 12:00:00"_s, u"YT300"_s);
    f->lists->setAssociationMode(ByAddress);
    f->lists->setPageSizes(1, 1);
    f->lists->RefreshData(sold);
    OrderListModel &model = *f->lists->model(sold);
    QVERIFY(model.row(0).checked); // the page saw no other holder
    QVERIFY(model.settleTicks());
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(!model.row(0).checked);
    QCOMPARE(model.row(0).hold, ShipmentHold::WaybillRepeated);
    QCOMPARE(tickedShipments().size(), 1);
    QCOMPARE(model.firstTickedRow()->orderNumber, u"S3"_s);
}

// The batch takes the ticked rows not read yet one by one, each once, without reading them into
// the list; a row read later shows what the batch did with it.
void TestListPages::batchTakesTheRowsNotReadOnce()
{
    for (int i = 1; i <= 7; ++i)
        f->insertOrder(sold, {{u"bizOrderId"_s, u"S%1"_s.arg(i)},
                              {u"dealtime"_s, u"2024-05-10 12:00:0%1"_s.arg(i)},
                              {u"logistics_id"_s, u"W%1"_s.arg(i)}});
    f->insertOrder(sold, {{u"bizOrderId"_s, u"S0"_s}, {u"dealtime"_s, u"2024-05-10 11:00:00"_s}});
    f->lists->setPageSizes(2, 2);
    f->lists->RefreshData(sold);
    OrderListModel &model = *f->lists->model(sold);
    QVERIFY(model.settleTicks());
    QCOMPARE(model.rowCount(), 2);

    QStringList taken;
    while (const std::optional<ShipmentRow> next = model.firstTickedRow()) {
        taken.append(next->orderNumber);
        QVERIFY(taken.size() <= 7);
        if (next->orderNumber == u"S5"_s)
            model.report(*next, RowShipment::WaybillRefused, u"运单号不正确"_s);
        else
            model.report(*next, RowShipment::Shipped);
        if (taken.size() == 3) {
            // The seller scrolls meanwhile: S5 comes in as the batch left it, S4 still ticked.
            model.fetchMore({});
            QCOMPARE(model.rowCount(), 4);
            QVERIFY(!model.row(2).checked);
            QCOMPARE(model.row(2).hold, ShipmentHold::WaybillRefused);
            QCOMPARE(model.row(2).holdNote, u"运单号不正确"_s);
            QVERIFY(model.row(3).checked);
        }
    }
    QCOMPARE(taken, QStringList({u"S7"_s, u"S6"_s, u"S5"_s, u"S4"_s, u"S3"_s, u"S2"_s, u"S1"_s}));
    QCOMPARE(model.rowCount(), 4);

    QVERIFY(f->lists->readWholeList(sold));
    QCOMPARE(f->rowTexts(sold, {3, 1}),
             QStringList({u"S7|卖家已发货"_s, u"S6|卖家已发货"_s, u"S5|买家已付款"_s,
                          u"S4|卖家已发货"_s, u"S3|卖家已发货"_s, u"S2|卖家已发货"_s,
                          u"S1|卖家已发货"_s, u"S0|买家已付款"_s}));
    for (int index = 0; index < model.rowCount(); ++index)
        QVERIFY(!model.row(index).checked);
    QVERIFY(f->messages.isEmpty());
}

// Tick all and untick all hold for the rows read later, without reading them; the batch takes
// what can ship of them, and the ticks the seller set after stay.
void TestListPages::tickAllRemembersTheRowsNotRead()
{
    for (int i = 1; i <= 6; ++i)
        f->insertOrder(sold,
                       {{u"bizOrderId"_s, u"S%1"_s.arg(i)},
                        {u"dealtime"_s, u"2024-05-10 12:00:0%1"_s.arg(i)},
                        {u"logistics_id"_s, i % 2 == 0 && i != 6 ? QString() : u"W%1"_s.arg(i)}});
    f->lists->setPageSizes(2, 2);
    f->lists->RefreshData(sold); // S6, S5
    OrderListModel &model = *f->lists->model(sold);
    const auto ticks = [&model] {
        QString ticks;
        for (int index = 0; index < model.rowCount(); ++index)
            ticks += model.row(index).checked ? u'x' : u'-';
        return ticks;
    };
    QCOMPARE(ticks(), u"xx"_s);
    f->lists->UnCheckedAll(sold);
    QCOMPARE(model.rowCount(), 2);
    model.fetchMore({}); // S4, S3
    QCOMPARE(ticks(), u"----"_s);
    f->lists->CheckedAll(sold);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(ticks(), u"xxxx"_s);
    model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole); // S5 by hand
    model.fetchMore({});                                                 // S2, S1
    QCOMPARE(ticks(), u"x-xxxx"_s);

    f->lists->RefreshData(sold);
    f->lists->CheckedAll(sold);
    model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    QVERIFY(model.settleTicks());
    QCOMPARE(model.rowCount(), 2);
    QStringList orders;
    QVERIFY(model.forEachTickedRow(
        [&orders](const ShipmentRow &row) { orders.append(row.orderNumber); }));
    QCOMPARE(orders, QStringList({u"S6"_s, u"S3"_s, u"S1"_s}));
    QVERIFY(f->lists->readWholeList(sold));
    QCOMPARE(ticks(), u"x--x-x"_s);

    f->lists->RefreshData(sold); // a refresh forgets them
    model.fetchMore({});
    QCOMPARE(ticks(), u"xx-x"_s);
}

// Select all holds for the rows read later, without reading them; a command on every selected row
// reads them first, and a selection by the seller ends it.
void TestListPages::selectAllRemembersTheRowsNotRead()
{
    f->insertManyOrders(sold, 9, u"T"_s);
    f->lists->setPageSizes(3, 3);
    f->lists->RefreshData(sold);
    OrderLists &lists = *f->lists;
    OrderListModel &model = *lists.model(sold);
    QSignalSpy focus(&lists, &OrderLists::focusRequested);
    lists.SelectAll(sold);
    QCOMPARE(focus.size(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(lists.selectedRows(sold), QList<int>({0, 1, 2}));
    model.fetchMore({});
    QCOMPARE(lists.selectedRows(sold), QList<int>({0, 1, 2, 3, 4, 5}));
    lists.CheckedSelected(sold);
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(lists.GetItemCount(sold), 9); // reads the rest: ticked and selected
    QCOMPARE(lists.selectedRows(sold).size(), 9);

    lists.RefreshData(sold); // a refresh ends it
    model.fetchMore({});
    QVERIFY(lists.selectedRows(sold).isEmpty());
    lists.SelectAll(sold);
    lists.selection(sold)->select(model.index(0, 0),
                                  QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    model.fetchMore({});
    QCOMPARE(lists.selectedRows(sold), QList<int>({1, 2, 3, 4, 5}));

    lists.SelectAll(sold);
    lists.DeleteSelected(sold);
    QCOMPARE(f->messages.constLast().text, u"是否要删除选中的 9 个项?"_s);
    QCOMPARE(f->storedCount(sold), 0);
}

void TestListPages::exportStreamsTheRowsNotRead_data()
{
    QTest::addColumn<Side>("side");
    QTest::addColumn<int>("mode");
    QTest::newRow("sold, none") << sold << int(NoAssociation);
    QTest::newRow("sold, address") << sold << int(ByAddress);
    QTest::newRow("sold, order numbers") << sold << int(ByOrderNumbers);
    QTest::newRow("sold, smart") << sold << int(SmartMatch);
    QTest::newRow("bought") << bought << int(NoAssociation);
}

// The export streams the rows not read from the store to the file: the same bytes as the list
// read whole, with the rows it held as the seller left them, and nothing of the rest kept.
void TestListPages::exportStreamsTheRowsNotRead()
{
    QFETCH(Side, side);
    QFETCH(int, mode);
    fillTrapStore(7);
    f->lists->setAssociationMode(AssociationMode(mode));
    OrderListModel &model = *f->lists->model(side);
    f->lists->setPageSizes(1, 1);
    f->lists->RefreshData(side);
    QVERIFY(f->lists->readWholeList(side));
    model.setSubItem(1, OrderRow::ShippingMethod, VirtualGoodsMethod()); // until the next refresh
    const QByteArray whole = exportedBytes(side, u"whole"_s);
    QVERIFY(whole.count("\r\n") > 40);

    f->lists->setPageSizes(3, 4);
    f->lists->RefreshData(side);
    model.setSubItem(1, OrderRow::ShippingMethod, VirtualGoodsMethod());
    model.setChecked(0, !model.row(0).checked);
    QCOMPARE(exportedBytes(side, u"streamed"_s), whole);
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(model.hasUnreadRows());
    QCOMPARE(f->messages.size(), 2);
    QCOMPARE(f->messages.at(1).text, u"完成数据导出,请确认."_s);
}

void TestListPages::countIsTheWholeListsRows_data()
{
    QTest::addColumn<int>("mode");
    for (int mode = 0; mode < AssociationModeCount; ++mode)
        QTest::addRow("mode %d", mode) << mode;
}

void TestListPages::countIsTheWholeListsRows()
{
    QFETCH(int, mode);
    fillTrapStore(11);
    f->lists->setAssociationMode(AssociationMode(mode));
    f->lists->setPageSizes(3, 3);
    f->lists->RefreshData(sold);
    QCOMPARE(f->lists->totalText(sold),
             u"当前显示: 已读 %1 项, 正在统计总数..."_s.arg(f->lists->model(sold)->rowCount()));
    QTRY_VERIFY(f->lists->totalText(sold).startsWith(u"当前显示: 共 "_s));
    const QString counted = f->lists->totalText(sold);
    QVERIFY(f->lists->readWholeList(sold));
    QCOMPARE(counted, u"当前显示: 共 %1 项"_s.arg(f->lists->model(sold)->rowCount()));
}

void TestListPages::refreshFillsTheRowsOfTheListBeforeAsNewOnes_data()
{
    countIsTheWholeListsRows_data();
}

// A refresh fills the rows of the list it replaces again: nothing of them may show through, not
// a tick the seller set, a hold, a note, a refund, a purchase, a longer or a missing text.
void TestListPages::refreshFillsTheRowsOfTheListBeforeAsNewOnes()
{
    QFETCH(int, mode);
    fillTrapStore(3);
    f->lists->setAssociationMode(AssociationMode(mode));
    f->lists->RefreshData(sold);
    QVERIFY(f->lists->readWholeList(sold));
    OrderListModel &model = *f->lists->model(sold);
    for (int index = 0; index < model.rowCount(); index += 3)
        model.setChecked(index, !model.row(index).checked);

    StoreQuery query(*f->store);
    query.AddSqlLine(u"update TB_Order_Object set addr=case when uniqid % 2 = 0 then addr ||"
                     " ' 东门' else substr(addr, 1, 4) end, receiver_phone=null,"
                     " refund_state=case when refund_state is null then '退款中' end,"
                     " trade_status=case when uniqid % 5 = 0 then 1 else trade_status end"_s);
    query.ExecuteStatement();
    query.ClearSql();
    query.AddSqlLine(u"update TB_Order_Source set logistics_id=null where uniqid % 3 = 0"_s);
    query.ExecuteStatement();
    QVERIFY(FillMatchKeys(*f->store));

    const auto everyField = [](const OrderListModel &list) {
        QStringList rows;
        for (int index = 0; index < list.rowCount(); ++index) {
            const OrderRow &row = list.row(index);
            QStringList cells{row.caption};
            for (const QString &cell : row.subItems)
                cells.append(cell);
            cells << (row.checked ? u"ticked"_s : u"-"_s) << (row.tickSet ? u"set"_s : u"-"_s)
                  << QString::number(int(row.hold)) << row.holdNote << row.matchConfidence
                  << row.purchaseOrder << row.purchaseNick
                  << (row.purchaseAmount ? row.purchaseAmount->toText() : u"none"_s);
            rows.append(cells.join(u'|'));
        }
        return rows;
    };
    for (const auto &[first, next] : {std::pair{3, 2}, {1000, 1}}) {
        f->lists->setPageSizes(first, next);
        f->lists->RefreshData(sold);
        QVERIFY(f->lists->readWholeList(sold));
        OrderLists fresh(*f->store, f->progress, f->trace, f->prompts, f->login,
                         u"http://127.0.0.1:9"_s);
        fresh.setFilterSource([this](Side side) { return f->filters.at(side); });
        fresh.setAssociationMode(AssociationMode(mode));
        fresh.RefreshData(sold);
        QVERIFY(fresh.readWholeList(sold));
        QCOMPARE(everyField(model), everyField(*fresh.model(sold)));
    }
}

// Both lists are refreshed one after the other (at the start, after an import): the count of the
// first, found the store held by the second's refresh, runs as soon as that ends, not a while
// later.
void TestListPages::totalComesOnceTheOtherListsRefreshEnds()
{
    f->insertManyOrders(bought, 30, u"B"_s);
    f->insertManyOrders(sold, 30, u"S"_s);
    f->lists->setPageSizes(5, 5);
    f->lists->RefreshData(bought);
    f->lists->RefreshData(sold); // its refresh answers the window's events, the count's among them
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(f->lists->totalText(bought), u"当前显示: 共 30 项"_s);
    QTRY_COMPARE(f->lists->totalText(sold), u"当前显示: 共 30 项"_s);
}

void TestListPages::wholeListTakesBackAPagesTick_data()
{
    QTest::addColumn<bool>("scrolled");
    QTest::newRow("read whole") << false;
    QTest::newRow("scrolled to its end") << true;
}

// Two sold orders ship one waybill, once typed in wide letters: the first page cannot find the
// other by its key, the whole list finds it by its normal form. Its decision counts, whether the
// list is read whole at once or scrolled down to its last page, and it is the one the batch reads.
void TestListPages::wholeListTakesBackAPagesTick()
{
    QFETCH(bool, scrolled);
    insertMatchedPair(u"S1"_s, u"2024-05-10 12:00:00"_s, u"YT100"_s);
    insertMatchedPair(u"S2"_s, u"2024-05-09 12:00:00"_s, u"ＹＴ１００"_s);
    f->lists->setAssociationMode(ByAddress);
    f->lists->setPageSizes(1, 1);
    f->lists->RefreshData(sold);
    OrderListModel &model = *f->lists->model(sold);
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.row(0).checked); // the page saw no other holder

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    std::optional<QAbstractItemModelTester> tester;
    if (scrolled) {
        // The view asks for the rest a page at a time; the tester checks every signal.
        tester.emplace(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        while (model.canFetchMore({}))
            model.fetchMore({});
        QVERIFY(!model.hasUnreadRows());
    }
    QCOMPARE(f->lists->GetItemCount(sold), 0);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.row(0).hold, ShipmentHold::WaybillRepeated);
    QCOMPARE(model.row(0).holdNote, u"运单号重复: 订单 S2"_s);
    QCOMPARE(model.row(1).hold, ShipmentHold::WaybillRepeated);
    QCOMPARE(changed.size(), 1); // the rows read before changed in place
    QCOMPARE(reset.size(), 0);
    QVERIFY(f->messages.isEmpty());
}

// A tick the seller set on a page's row stays when the whole list is read; the row takes the whole
// list's hold. A row the store no longer holds is gone.
void TestListPages::aSetTickOutlivesTheWholeList()
{
    for (int i = 1; i <= 4; ++i)
        f->insertOrder(sold, {{u"bizOrderId"_s, u"S%1"_s.arg(i)},
                              {u"dealtime"_s, u"2024-05-10 12:00:0%1"_s.arg(i)},
                              {u"logistics_id"_s, u"W%1"_s.arg(i)}});
    f->lists->setPageSizes(2, 2);
    f->lists->RefreshData(sold); // S4, S3
    OrderListModel &model = *f->lists->model(sold);
    QCOMPARE(model.rowCount(), 2);
    model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    QVERIFY(!model.row(0).checked);
    QVERIFY(model.row(1).checked);

    // Another program deletes S3 meanwhile: the rows read are no longer the start of the list.
    StoreQuery query(*f->store);
    query.AddSqlLine(u"delete from TB_Order_Object where bizOrderId='S3'"_s);
    query.ExecuteStatement();
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QVERIFY(f->lists->readWholeList(sold));
    QCOMPARE(reset.size(), 1);
    QCOMPARE(f->rowTexts(sold, {3}), QStringList({u"S4"_s, u"S2"_s, u"S1"_s}));
    QVERIFY(!model.row(0).checked);
    QVERIFY(model.row(1).checked);
    QCOMPARE(f->lists->totalText(sold), u"当前显示: 共 3 项"_s);
}

void TestListPages::boughtPagesFollowEachOther()
{
    f->insertManyOrders(bought, 7, u"T"_s);
    f->insertOrder(bought, {{u"bizOrderId"_s, u"U1"_s}, {u"dealtime"_s, u"2024-05-10 00:00:03"_s}});
    f->lists->setPageSizes(3, 2);
    f->lists->RefreshData(bought);
    OrderListModel &model = *f->lists->model(bought);
    QCOMPARE(f->rowTexts(bought, {3}), QStringList({u"T7"_s, u"T6"_s, u"T5"_s}));
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    // U1 and T3 share a deal time: the later stored first.
    QCOMPARE(f->rowTexts(bought, {3}), QStringList({u"T7"_s, u"T6"_s, u"T5"_s, u"T4"_s, u"U1"_s}));
    QVERIFY(f->lists->readWholeList(bought));
    QCOMPARE(f->rowTexts(bought, {3}),
             QStringList({u"T7"_s, u"T6"_s, u"T5"_s, u"T4"_s, u"U1"_s, u"T3"_s, u"T2"_s, u"T1"_s}));
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(f->lists->totalText(bought), u"当前显示: 共 8 项"_s);
}

void TestListPages::cancelledReadLeavesTheRestToRead()
{
    const int count = OrderLists::recordsPerPump + 100;
    f->insertManyOrders(sold, count, u"C"_s);
    f->lists->setPageSizes(10, 10);
    f->lists->RefreshData(sold);
    OrderListModel &model = *f->lists->model(sold);
    QCOMPARE(model.rowCount(), 10);
    const QString cancelAt = u"(" + QString::number(OrderLists::recordsPerPump + 1) + u"/" +
                             QString::number(count) + u")";
    auto cancelling =
        connect(&f->progress, &ProgressPanel::captionChanged, this, [&](const QString &caption) {
            if (caption.endsWith(
                    cancelAt)) // the cancel button pressed while messages are processed
                f->progress.cancel();
        });

    QVERIFY(!f->lists->readWholeList(sold));
    QCOMPARE(model.rowCount(), 10); // nothing half decided is shown
    QVERIFY(model.hasUnreadRows());
    QVERIFY(!f->progress.isVisible());
    QVERIFY(!f->progress.cancelRequested());
    // A sort needs the whole list: without it, none.
    disconnect(cancelling);
    QVERIFY(f->lists->readWholeList(sold));
    QCOMPARE(model.rowCount(), count);
    QCOMPARE(model.cellText(0, 3), u"C" + QString::number(count));
    QCOMPARE(model.cellText(count - 1, 3), u"C1"_s);
}

// A walk over many pages (the export, the batch's plan) keeps the window answering with the panel
// up, and its cancel ends the walk: no file is written, the list stays as it was.
void TestListPages::walkShowsThePanelAndStopsAtItsCancel()
{
    const int count = 60;
    f->insertManyOrders(sold, count, u"C"_s);
    f->lists->setPageSizes(5, 5); // walks of 20 records a page
    f->lists->RefreshData(sold);
    OrderListModel &model = *f->lists->model(sold);
    QCOMPARE(model.rowCount(), 5);
    QStringList captions;
    auto cancelling =
        connect(&f->progress, &ProgressPanel::captionChanged, this, [&](const QString &caption) {
            captions.append(caption);
            if (caption.endsWith(u"(已读 45 项)"_s))
                f->progress.cancel();
        });

    const QString path = f->folder.filePath(u"cancelled.csv"_s);
    FileDialog::setNextFileName(path);
    const RunOutcome outcome =
        ExportCSV(f->prompts, model, u"已卖_"_s, ExportRecord::CellsOnly,
                  [&model](int first, int columns, const auto &write) {
                      return model.forEachUnreadRecord(first, columns, write);
                  });
    QCOMPARE(outcome.ending, RunOutcome::Ending::Failed);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(captions, QStringList({u"正在读取数据中，请稍候...(已读 25 项)"_s,
                                    u"正在读取数据中，请稍候...(已读 45 项)"_s}));
    QVERIFY(!f->progress.isVisible());
    QVERIFY(!f->progress.cancelRequested());
    QCOMPARE(model.rowCount(), 5);
    QVERIFY(model.hasUnreadRows());

    // Without a cancel the walk ends, and the panel it showed goes with it.
    disconnect(cancelling);
    captions.clear();
    connect(&f->progress, &ProgressPanel::captionChanged, this,
            [&captions](const QString &caption) { captions.append(caption); });
    QVERIFY(model.forEachTickedRow([](const ShipmentRow &) {}));
    QCOMPARE(captions, QStringList({u"正在读取数据中，请稍候...(已读 25 项)"_s,
                                    u"正在读取数据中，请稍候...(已读 45 项)"_s}));
    QVERIFY(!f->progress.isVisible());
    QCOMPARE(model.rowCount(), 5);
}

void TestListPages::cancelledFirstPageTicksNothing()
{
    const int count = OrderLists::recordsPerPump + 100;
    f->insertManyOrders(sold, count, u"C"_s);
    StoreQuery query(*f->store);
    query.AddSqlLine(u"update TB_Order_Object set logistics_id='W'||bizOrderId"_s);
    query.ExecuteStatement();
    f->lists->setPageSizes(count, count);
    const QString cancelAt = u"(" + QString::number(OrderLists::recordsPerPump + 1) + u"/" +
                             QString::number(count) + u")";
    connect(&f->progress, &ProgressPanel::captionChanged, this, [&](const QString &caption) {
        if (caption.endsWith(cancelAt))
            f->progress.cancel();
    });

    f->lists->RefreshData(sold);
    const OrderListModel &model = *f->lists->model(sold);
    QCOMPARE(model.rowCount(), OrderLists::recordsPerPump);
    QCOMPARE(model.checkedCount(), 0); // read, but not decided
    QVERIFY(!model.hasUnreadRows());
    QCOMPARE(f->lists->totalText(sold), u"当前显示: 共 %1 项"_s.arg(OrderLists::recordsPerPump));
    QVERIFY(!f->progress.cancelRequested());

    // Read again without a cancel, every row is decided.
    disconnect(&f->progress, &ProgressPanel::captionChanged, this, nullptr);
    f->lists->RefreshData(sold);
    QCOMPARE(model.checkedCount(), count);
}

void TestListPages::refreshDropsTheOldPages()
{
    f->insertManyOrders(sold, 6, u"A"_s);
    f->lists->setPageSizes(2, 2);
    f->lists->RefreshData(sold);
    OrderListModel &model = *f->lists->model(sold);
    QVERIFY(model.canFetchMore({}));
    f->filters[sold].keyword = u"A1"_s;
    f->lists->RefreshData(sold);
    QCOMPARE(f->rowTexts(sold, {3}), QStringList{u"A1"_s});
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(f->lists->totalText(sold), u"当前显示: 共 1 项"_s);
    // The first refresh's count, still queued, changes nothing.
    QTest::qWait(50);
    QCOMPARE(f->lists->totalText(sold), u"当前显示: 共 1 项"_s);
}

void TestListPages::noPageIsReadWhileTheStoreIsBusy()
{
    f->insertManyOrders(sold, 6, u"A"_s);
    f->lists->setPageSizes(2, 2);
    f->lists->RefreshData(sold);
    OrderListModel &model = *f->lists->model(sold);
    f->progress.show(); // a download writes in its transaction
    QVERIFY(!model.canFetchMore({}));
    QVERIFY(!f->lists->readWholeList(sold));
    QCOMPARE(model.rowCount(), 2);
    // Nor is the list counted: the count waits.
    QTest::qWait(3 * OrderLists::countRetryMilliseconds);
    QVERIFY(f->lists->totalText(sold).startsWith(u"当前显示: 已读 2 项"_s));
    f->progress.hide();
    QVERIFY(model.canFetchMore({}));
    QTRY_COMPARE(f->lists->totalText(sold), u"当前显示: 共 6 项"_s);
}

void TestListPages::failedReadLeavesTheListIncomplete()
{
    f->insertManyOrders(sold, 6, u"A"_s);
    f->lists->setPageSizes(2, 2);
    f->lists->RefreshData(sold);
    StoreQuery query(*f->store);
    query.AddSqlLine(u"alter table TB_Order_Object rename column logistics_id to waybill"_s);
    query.ExecuteStatement();

    OrderListModel &model = *f->lists->model(sold);
    QVERIFY(!f->lists->readWholeList(sold));
    QCOMPARE(f->messages.size(), 1);
    QCOMPARE(f->messages.first().icon, MessageBox::Critical);
    QVERIFY(f->trace.lines().last().startsWith(u"ERR:select"_s));
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(!model.canFetchMore({}));
    // What needs the whole list refuses until a refresh reads it again.
    QVERIFY(!f->lists->readWholeList(sold));
    f->lists->ColumnClick(sold, OrderRow::OrderId + 1);
    QCOMPARE(f->rowTexts(sold, {3}), QStringList({u"A6"_s, u"A5"_s}));
    QVERIFY(!f->progress.isVisible());
}

void TestListPages::pageStatementsLookTheirRecordsUp_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("waybillIndex"); // where the records of a waybill are found
    QTest::newRow("none") << int(NoAssociation) << u"TB_Order_Object_waybill_key"_s;
    for (int mode = ByAddress; mode < AssociationModeCount; ++mode)
        QTest::addRow("mode %d", mode) << mode << u"TB_Order_Source_waybill_key"_s;
}

QString TestListPages::queryPlan(const BoundStatement &statement) const
{
    StoreQuery query(*f->store);
    query.AddSqlLine(u"explain query plan"_s);
    for (const QString &line : statement.lines)
        query.AddSqlLine(line);
    query.BindTexts(statement.values);
    query.OpenQuery();
    QStringList steps;
    for (; !query.AtEnd(); query.NextRow())
        steps.append(query.FieldAt(3).text());
    return steps.join(u"; "_s);
}

// The statements of a page find the records it names by their keys: searched along the whole
// date range instead, the first screen of a long range waits for all of it.
void TestListPages::pageStatementsLookTheirRecordsUp()
{
    QFETCH(int, mode);
    QFETCH(QString, waybillIndex);
    if (f->store->backend() != StoreBackend::Sqlite)
        QSKIP("the server plans by the statistics of its tables");
    fillTrapStore(7);
    const PaneFilter &filter = f->filters.at(sold);
    const auto plan = [this](const BoundStatement &statement) { return queryPlan(statement); };
    ListSlice records;
    records.itemIds = {u"1"_s, u"2"_s};
    records.orderNumbers = {u"S1"_s};
    const QString byRecords = plan(BuildRefreshStatement(
        sold, u"shop01"_s, filter, AssociationMode(mode), true, StoreBackend::Sqlite, records));
    QVERIFY2(byRecords.contains(u"INTEGER PRIMARY KEY"_s) &&
                 byRecords.contains(u"TB_Order_Object_bizOrderId"_s),
             qPrintable(byRecords));
    const QString byWaybills = plan(BuildSharedWaybillStatement(
        u"shop01"_s, filter, AssociationMode(mode), {u"YT100"_s}, StoreBackend::Sqlite));
    QVERIFY2(byWaybills.contains(waybillIndex), qPrintable(byWaybills));
    if (mode == SmartMatch) {
        const QString claims =
            plan(BuildSmartClaimStatement(u"shop01"_s, filter, StoreBackend::Sqlite, {u"3"_s}));
        QVERIFY2(claims.contains(u"INTEGER PRIMARY KEY"_s), qPrintable(claims));
    }
    for (const QString &steps : {byRecords, byWaybills})
        QVERIFY2(!steps.contains(u"TB_Order_Object_seller_nick"_s), qPrintable(steps));
}

void TestListPages::totalIsCountedFromTheIndexes_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("mode");
    QTest::newRow("bought") << int(bought) << int(NoAssociation);
    for (int mode = 0; mode < AssociationModeCount; ++mode)
        QTest::addRow("sold, mode %d", mode) << int(sold) << mode;
}

// The total of a long range must not wait for its records to be read from the table: the
// records are counted in the account's range index, and the further rows of an association from
// the keys more than one purchase holds, each looking up its own records.
void TestListPages::totalIsCountedFromTheIndexes()
{
    QFETCH(int, side);
    QFETCH(int, mode);
    if (f->store->backend() != StoreBackend::Sqlite)
        QSKIP("the server plans by the statistics of its tables");
    fillTrapStore(7);
    const QList<BoundStatement> statements =
        BuildRowCountStatements(Side(side), u"shop01"_s, f->filters.at(Side(side)),
                                AssociationMode(mode), true, StoreBackend::Sqlite);
    QCOMPARE(statements.size(), mode == NoAssociation ? 1 : 2);
    const QString records = queryPlan(statements.constFirst());
    QVERIFY2(records.contains(side == int(sold)
                                  ? u"COVERING INDEX TB_Order_Object_seller_nick (seller_nick=? "_s
                                  : u"COVERING INDEX TB_Order_Source_nick (nick=? "_s),
             qPrintable(records));
    if (statements.size() == 2) {
        const QString further = queryPlan(statements.constLast());
        QVERIFY2(further.contains(u"COVERING INDEX TB_Order_Source_"_s), qPrintable(further));
        QVERIFY2(further.contains(u"SEARCH a USING INDEX TB_Order_Object_"_s), qPrintable(further));
        QVERIFY2(!further.contains(u"TB_Order_Object_seller_nick"_s), qPrintable(further));
    }
}

// The smart association's lookup holds every column the sold list reads of a purchase.
void TestListPages::smartJoinReadsNoRowsOfThePurchases()
{
    if (f->store->backend() != StoreBackend::Sqlite)
        QSKIP("the server plans by the statistics of its tables");
    fillTrapStore(7);
    const QString plan =
        queryPlan(BuildRefreshStatement(sold, u"shop01"_s, f->filters.at(sold), SmartMatch));
    QVERIFY2(plan.contains(u"SEARCH b USING COVERING INDEX TB_Order_Source_match"_s),
             qPrintable(plan));
}

QTEST_MAIN(TestListPages)
#include "tst_listpages.moc"
