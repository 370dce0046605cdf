#include "base/clock.h"
#include "exchange/listexport.h"
#include "support/tooltipshown.h"
#include "views/orderlistmodel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QTest>

using namespace Qt::StringLiterals;

class TestOrderListModel : public QObject
{
    Q_OBJECT

private slots:
    void passesTheModelTester();
    void columns_data();
    void columns();
    void purchaseColumnShowsTheMatchedPurchase_data();
    void purchaseColumnShowsTheMatchedPurchase();
    void lastSubItemHasNoColumn();
    void tickBoxOnTheCaptionColumn();
    void amountsAreRightAligned();
    void backgroundByIndexModuloSix();
    void textColours_data();
    void textColours();
    void modeChangeRecoloursSoldRows();
    void heldRows_data();
    void heldRows();
    void holdsStayWithTheirRows();
    void tooltipsShowTheTextAsWritten_data();
    void tooltipsShowTheTextAsWritten();
    void sortIsStableAndSelectionFollowsRows();
    void firstCheckedAndCount();
    void deadlineColumnCountsTheTimeLeft_data();
    void deadlineColumnCountsTheTimeLeft();
    void deadlineColumnIsLeftOutOfTheExport();
};

namespace {
const QColor navy(0, 0, 128);
const QColor red(255, 0, 0);
const QColor black(0, 0, 0);
const QColor darkOrange(192, 96, 0);

OrderRow makeRow(const QString &orderId, const QString &status = QStringLiteral("买家已付款"))
{
    OrderRow row;
    row.caption = QStringLiteral("0");
    row.subItems[OrderRow::Status] = status;
    row.subItems[OrderRow::OrderId] = orderId;
    row.subItems[OrderRow::Uniqid] = orderId;
    return row;
}

std::vector<OrderRow> makeRows(const QStringList &orderIds)
{
    std::vector<OrderRow> rows;
    for (const QString &id : orderIds)
        rows.push_back(makeRow(id));
    return rows;
}

QStringList orderIds(const OrderListModel &model)
{
    QStringList ids;
    for (const OrderRow &row : model.rows())
        ids.append(row.subItem(OrderRow::OrderId));
    return ids;
}
} // namespace

void TestOrderListModel::passesTheModelTester()
{
    OrderListModel model(Side::Sold);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendRows(makeRows({u"3"_s, u"1"_s, u"2"_s}));
    model.appendRows(makeRows({u"4"_s}));
    model.setChecked(1, true);
    QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    model.setSubItem(0, OrderRow::ShippingMethod, QStringLiteral("虚拟物品"));
    model.sortByColumn(3, true);
    model.setAllChecked(false);
    model.setAssociationMode(ByAddress);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestOrderListModel::columns_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");

    QTest::newRow("caption column untitled") << 0 << 0 << "" << 36;
    QTest::newRow("status") << 0 << 1 << "交易状态" << 90;
    QTest::newRow("bought: own order number") << 0 << 3 << "订单号(买)" << 110;
    QTest::newRow("bought: other order number") << 0 << 4 << "订单号(卖)" << 110;
    QTest::newRow("sold: own order number") << 1 << 3 << "订单号(卖)" << 110;
    QTest::newRow("sold: other order number") << 1 << 4 << "订单号(买)" << 110;
    QTest::newRow("amount") << 1 << 5 << "金额-含运费" << 80;
    QTest::newRow("bought: ship time shown") << 0 << 7 << "发货时间" << 135;
    QTest::newRow("sold: ship time hidden") << 1 << 7 << "发货时间" << 0;
    QTest::newRow("address") << 1 << 11 << "收货地址" << 200;
    QTest::newRow("buyer's messenger name") << 1 << 16 << "下单旺旺" << 120;
    QTest::newRow("refund, last of the bought list") << 0 << 17 << "退款" << 60;
    QTest::newRow("sold: refund") << 1 << 17 << "退款" << 60;
    QTest::newRow("sold: the matched purchase") << 1 << 18 << "采购单号" << 170;
    QTest::newRow("sold: the time left to ship, last") << 1 << 19 << "剩余发货时间" << 100;
}

void TestOrderListModel::columns()
{
    QFETCH(int, side);
    QFETCH(int, column);
    QFETCH(QString, caption);
    QFETCH(int, width);
    OrderListModel model(SideFromNumber(side));
    QCOMPARE(model.columnCount(), side == 0 ? 18 : 20);
    QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), caption);
    QCOMPARE(OrderListModel::columnWidth(SideFromNumber(side), column), width);
}

void TestOrderListModel::purchaseColumnShowsTheMatchedPurchase_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number and buy account")
        << u"5800003331"_s << u"buyer02"_s << u"5800003331 (buyer02)"_s;
    QTest::newRow("imported purchase without an account")
        << u"5800003331"_s << QString() << u"5800003331"_s;
    QTest::newRow("no purchase matched") << QString() << QString() << QString();
}

void TestOrderListModel::purchaseColumnShowsTheMatchedPurchase()
{
    QFETCH(QString, order);
    QFETCH(QString, account);
    QFETCH(QString, shown);
    OrderListModel model(Side::Sold);
    std::vector<OrderRow> rows = makeRows({u"1"_s});
    rows.front().purchaseOrder = order;
    rows.front().purchaseNick = account;
    model.appendRows(std::move(rows));
    const QModelIndex cell = model.index(0, OrderListModel::PurchaseColumn);
    QCOMPARE(cell.data().toString(), shown);
    // Not for the screen only: the export writes it.
    QVERIFY(
        !model.headerData(OrderListModel::PurchaseColumn, Qt::Horizontal, Qt::UserRole).toBool());

    OrderRow cleared = model.row(0);
    ClearAssociation(cleared);
    QCOMPARE(PurchaseText(cleared), QString());
}

void TestOrderListModel::lastSubItemHasNoColumn()
{
    OrderListModel model(Side::Bought);
    model.appendRows(makeRows({u"42"_s}));
    QCOMPARE(model.row(0).subItem(OrderRow::Uniqid), QStringLiteral("42"));
    QCOMPARE(model.index(0, 16).data().toString(), QString()); // the buyer's name, not the key
}

void TestOrderListModel::tickBoxOnTheCaptionColumn()
{
    OrderListModel model(Side::Sold);
    model.appendRows(makeRows({u"1"_s}));
    QVERIFY(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    QVERIFY(!model.flags(model.index(0, 1)).testFlag(Qt::ItemIsUserCheckable));
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.row(0).checked);
    QVERIFY(!model.setData(model.index(0, 2), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(model.row(0).checked);
}

void TestOrderListModel::amountsAreRightAligned()
{
    OrderListModel model(Side::Bought);
    model.appendRows(makeRows({u"1"_s}));
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    QCOMPARE(model.index(0, 5).data(Qt::TextAlignmentRole).toInt(), right);
    QCOMPARE(model.index(0, 6).data(Qt::TextAlignmentRole).toInt(), right);
    QVERIFY(!model.index(0, 3).data(Qt::TextAlignmentRole).isValid());
}

void TestOrderListModel::backgroundByIndexModuloSix()
{
    const QList<QColor> expected{{240, 255, 240}, {255, 255, 240}, {255, 240, 240},
                                 {240, 255, 255}, {240, 240, 255}, {255, 240, 255},
                                 {240, 255, 240}, {255, 255, 240}};
    OrderListModel model(Side::Sold);
    model.appendRows(makeRows({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s}));
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(model.index(row, 3).data(Qt::BackgroundRole).value<QColor>(), expected[row]);
}

void TestOrderListModel::textColours_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<int>("column");
    QTest::addColumn<QColor>("colour");

    const QString shipped = QStringLiteral("卖家已发货");
    const QString paid = QStringLiteral("买家已付款");
    const QString virtualGoods = QStringLiteral("虚拟物品");
    const QString express = QStringLiteral("快递");
    QTest::newRow("bought: shipped is navy") << 0 << 0 << shipped << express << "W1" << 3 << navy;
    QTest::newRow("bought: paid is black") << 0 << 0 << paid << express << "W1" << 3 << black;
    QTest::newRow("bought: paid with waybill is not red") << 0 << 0 << paid << ""
                                                          << "W1" << 10 << black;
    QTest::newRow("sold: shippable row red in plain columns") << 1 << 1 << paid << ""
                                                              << "W1" << 2 << red;
    QTest::newRow("sold: shippable row red in association columns")
        << 1 << 1 << paid << express << "W1" << 10 << red;
    QTest::newRow("sold mode 0: shippable row red") << 1 << 0 << paid << ""
                                                    << "W1" << 10 << red;
    QTest::newRow("sold: virtual goods without waybill red")
        << 1 << 1 << paid << virtualGoods << "" << 8 << red;
    QTest::newRow("sold mode 1: shipped row, waybill navy")
        << 1 << 1 << shipped << express << "W1" << 10 << navy;
    QTest::newRow("sold mode 1: shipped row, method navy")
        << 1 << 1 << shipped << express << "W1" << 8 << navy;
    QTest::newRow("sold mode 1: empty association cell black") << 1 << 1 << shipped << ""
                                                               << "W1" << 8 << black;
    QTest::newRow("sold mode 1: plain column black")
        << 1 << 1 << shipped << express << "W1" << 3 << black;
    QTest::newRow("sold mode 0: no navy cells")
        << 1 << 0 << shipped << express << "W1" << 10 << black;
    QTest::newRow("sold: paid without waybill not red")
        << 1 << 2 << paid << express << "" << 2 << black;
}

void TestOrderListModel::textColours()
{
    QFETCH(int, side);
    QFETCH(int, mode);
    QFETCH(QString, status);
    QFETCH(QString, method);
    QFETCH(QString, waybill);
    QFETCH(int, column);
    QFETCH(QColor, colour);

    OrderRow row = makeRow(QStringLiteral("1"), status);
    row.subItems[OrderRow::ShippingMethod] = method;
    row.subItems[OrderRow::Waybill] = waybill;
    OrderListModel model(SideFromNumber(side));
    model.setAssociationMode(AssociationMode(mode));
    model.appendRows({row});
    QCOMPARE(model.index(0, column).data(Qt::ForegroundRole).value<QColor>(), colour);
    QVERIFY(!model.index(0, 0).data(Qt::ForegroundRole).isValid()); // the caption keeps its own
}

void TestOrderListModel::modeChangeRecoloursSoldRows()
{
    OrderRow row = makeRow(QStringLiteral("1"), QStringLiteral("卖家已发货"));
    row.subItems[OrderRow::Waybill] = QStringLiteral("W1");
    OrderListModel model(Side::Sold);
    model.appendRows({row});
    QCOMPARE(model.index(0, 10).data(Qt::ForegroundRole).value<QColor>(), black);
    model.setAssociationMode(ByReceiverMobileAndPhone);
    QCOMPARE(model.index(0, 10).data(Qt::ForegroundRole).value<QColor>(), navy);
}

void TestOrderListModel::heldRows_data()
{
    QTest::addColumn<ShipmentHold>("hold");
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("counted");

    QTest::newRow("several purchases")
        << ShipmentHold::SeveralPurchases << "W1" << darkOrange << true;
    QTest::newRow("several purchases, the match not shipped yet")
        << ShipmentHold::SeveralPurchases << "" << darkOrange << true;
    QTest::newRow("waybill repeated")
        << ShipmentHold::WaybillRepeated << "W1" << darkOrange << true;
    QTest::newRow("waybill shipped before")
        << ShipmentHold::WaybillShippedBefore << "W1" << darkOrange << true;
    QTest::newRow("a repeated shipment of its order stays red")
        << ShipmentHold::SameShipment << "W1" << red << false;
}

void TestOrderListModel::heldRows()
{
    QFETCH(ShipmentHold, hold);
    QFETCH(QString, waybill);
    QFETCH(QColor, colour);
    QFETCH(bool, counted);

    OrderRow held = makeRow(QStringLiteral("1"));
    held.subItems[OrderRow::Waybill] = waybill;
    held.hold = hold;
    held.holdNote = QStringLiteral("why");
    OrderRow plain = makeRow(QStringLiteral("2"));
    plain.subItems[OrderRow::Waybill] = QStringLiteral("W2");
    OrderListModel model(Side::Sold);
    model.setAssociationMode(ByAddress);
    model.appendRows({held, plain});

    for (int column : {2, 10}) {
        QCOMPARE(model.index(0, column).data(Qt::ForegroundRole).value<QColor>(), colour);
        QCOMPARE(ShownToolTip(model.index(0, column).data(Qt::ToolTipRole)), u"why"_s);
    }
    model.setChecked(0, true); // ticked by hand, still marked
    QCOMPARE(model.index(0, 10).data(Qt::ForegroundRole).value<QColor>(), colour);
    QCOMPARE(model.index(1, 10).data(Qt::ForegroundRole).value<QColor>(), red);
    QCOMPARE(ShownToolTip(model.index(1, 10).data(Qt::ToolTipRole)), u"W2"_s);
    QCOMPARE(model.heldCount(), counted ? 1 : 0);
}

void TestOrderListModel::holdsStayWithTheirRows()
{
    OrderListModel model(Side::Sold);
    std::vector<OrderRow> rows = makeRows({u"a"_s, u"b"_s, u"c"_s});
    rows[0].hold = ShipmentHold::WaybillRepeated;
    rows[0].holdNote = QStringLiteral("note a");
    rows[2].hold = ShipmentHold::SeveralPurchases;
    rows[2].holdNote = QStringLiteral("note c");
    model.appendRows(std::move(rows));
    QCOMPARE(model.heldCount(), 2);

    model.sortByColumn(3, false);
    QCOMPARE(orderIds(model), QStringList({u"c"_s, u"b"_s, u"a"_s}));
    model.setSubItem(0, OrderRow::ShippingMethod, QStringLiteral("虚拟物品"));
    QCOMPARE(model.row(0).hold, ShipmentHold::SeveralPurchases);
    QCOMPARE(ShownToolTip(model.index(0, 3).data(Qt::ToolTipRole)), u"note c"_s);
    QCOMPARE(model.row(1).hold, ShipmentHold::None);
    QCOMPARE(ShownToolTip(model.index(1, 3).data(Qt::ToolTipRole)), u"b"_s);
    QCOMPARE(model.row(2).holdNote, QStringLiteral("note a"));
    QCOMPARE(model.heldCount(), 2);
}

void TestOrderListModel::tooltipsShowTheTextAsWritten_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("bold tag") << u"<b>浙江省</b> 杭州市"_s;
    QTest::newRow("image tag") << u"文三路<img src=\"x\" onerror=\"y\">1号"_s;
    QTest::newRow("entity") << u"A&amp;B &lt;c&gt;"_s;
    QTest::newRow("two blanks") << u"文三路  1号"_s;
    QTest::newRow("plain") << u"文三路1号"_s;
}

// Cells hold text from the marketplace and from imported files: a tooltip shows it as written.
void TestOrderListModel::tooltipsShowTheTextAsWritten()
{
    QFETCH(QString, text);
    OrderRow cell = makeRow(u"1"_s);
    cell.subItems[OrderRow::Address] = text;
    OrderRow held = makeRow(u"2"_s);
    held.hold = ShipmentHold::WaybillRepeated;
    held.holdNote = text;
    OrderListModel model(Side::Sold);
    model.appendRows({cell, held});

    const int column = OrderRow::Address + 1;
    QCOMPARE(model.index(0, column).data().toString(), text);
    QCOMPARE(ShownToolTip(model.index(0, column).data(Qt::ToolTipRole)), text);
    QCOMPARE(ShownToolTip(model.index(1, column).data(Qt::ToolTipRole)), text);
    // An empty cell has no tooltip.
    QVERIFY(model.index(0, OrderRow::Waybill + 1).data(Qt::ToolTipRole).toString().isEmpty());
}

void TestOrderListModel::sortIsStableAndSelectionFollowsRows()
{
    OrderListModel model(Side::Sold);
    std::vector<OrderRow> rows = makeRows({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    const QStringList amounts{u"10.4"_s, u"100.00"_s, u"10.5"_s, u"25.00"_s};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].subItems[OrderRow::Amount] = amounts[int(i)];
    model.appendRows(std::move(rows));
    QItemSelectionModel selection(&model);
    selection.select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    model.sortByColumn(5, true);
    QCOMPARE(orderIds(model),
             QStringList({u"a"_s, u"c"_s, u"d"_s, u"b"_s})); // 10.4 and 10.5 keep their order
    QCOMPARE(selection.selectedRows().size(), 1);
    QCOMPARE(selection.selectedRows().first().row(), 2);

    model.sortByColumn(5, false);
    QCOMPARE(orderIds(model), QStringList({u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
    QCOMPARE(selection.selectedRows().first().row(), 1);
}

void TestOrderListModel::firstCheckedAndCount()
{
    OrderListModel model(Side::Sold);
    QCOMPARE(model.firstCheckedRow(), -1);
    model.appendRows(makeRows({u"1"_s, u"2"_s, u"3"_s}));
    QCOMPARE(model.firstCheckedRow(), -1);
    QCOMPARE(model.checkedCount(), 0);
    model.setChecked(2, true);
    model.setChecked(1, true);
    QCOMPARE(model.firstCheckedRow(), 1);
    QCOMPARE(model.checkedCount(), 2);
}

QTEST_MAIN(TestOrderListModel)
#include "tst_orderlistmodel.moc"

void TestOrderListModel::deadlineColumnCountsTheTimeLeft_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("hoursAgo");
    QTest::addColumn<int>("limitHours");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");

    QTest::newRow("paid an hour ago, 48 hours") << "买家已付款" << 1 << 48 << "47小时00分" << false;
    QTest::newRow("36 hours ago: 12 hours left, not yet red")
        << "买家已付款" << 36 << 48 << "12小时00分" << false;
    QTest::newRow("37 hours ago: under 12 hours, red")
        << "买家已付款" << 37 << 48 << "11小时00分" << true;
    QTest::newRow("past the deadline") << "买家已付款" << 49 << 48 << "已超时" << true;
    QTest::newRow("a shorter promise") << "买家已付款" << 20 << 24 << "4小时00分" << true;
    QTest::newRow("shipped orders wait for nothing") << "卖家已发货" << 49 << 48 << "" << false;
}

// The time left counts from the deal time by the clock; red under 12 hours, "已超时" past the
// limit.
void TestOrderListModel::deadlineColumnCountsTheTimeLeft()
{
    QFETCH(QString, status);
    QFETCH(int, hoursAgo);
    QFETCH(int, limitHours);
    QFETCH(QString, text);
    QFETCH(bool, red);
    const QDateTime now(QDate(2024, 6, 3), QTime(10, 0));
    ManualClock clock(now);
    OrderListModel model(Side::Sold);
    OrderRow row = makeRow(u"1"_s, status);
    row.subItems[OrderRow::DealTime] =
        now.addSecs(-3600 * hoursAgo).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    model.appendRows({row});
    QCOMPARE(model.data(model.index(0, OrderListModel::DeadlineColumn)).toString(), QString());
    model.setShipDeadline({limitHours}, &clock);
    const QModelIndex cell = model.index(0, OrderListModel::DeadlineColumn);
    QCOMPARE(model.data(cell).toString(), text);
    QCOMPARE(model.data(cell, Qt::ForegroundRole).value<QColor>() == ::red, red);

    // The clock moves on; the list shows it once it is told.
    clock.advance(30 * 60);
    model.deadlinesMoved();
    if (!text.isEmpty() && text != u"已超时"_s)
        QVERIFY(model.data(cell).toString() != text);
}

void TestOrderListModel::deadlineColumnIsLeftOutOfTheExport()
{
    ManualClock clock(QDateTime(QDate(2024, 6, 3), QTime(10, 0)));
    OrderListModel model(Side::Sold);
    OrderRow row = makeRow(u"1"_s);
    row.subItems[OrderRow::DealTime] = u"2024-06-03 09:00:00"_s;
    model.appendRows({row});
    model.setShipDeadline({}, &clock);
    const QStringList lines = ExportLines(model);
    QVERIFY(!lines.first().contains(u"剩余发货时间"_s));
    QVERIFY(lines.first().endsWith(u"采购单号"_s));
}
