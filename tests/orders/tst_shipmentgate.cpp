/*
 * Table-driven tests of the gate on order rows built in memory. A compact text per row is parsed
 * into an OrderRow and ticked, the gate then changes ticks, holds and notes in place, and the rows
 * are written back as text and compared with the expected list. One test runs the courier rules
 * after the gate, since both write to the same hold, and another collects waybills from the rows.
 * The data rows therefore spell out the rules and which of them wins when two apply.
 */
#include "orders/shipmentgate.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The gate on rows as a refresh makes them; tst_orderlists drives it through the refresh.
class TestShipmentGate : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void neverTicks();
    void waybillRules_data();
    void waybillRules();
    void candidateWaybills();
};

namespace {

// "order|waybill|method|status|company": the method defaults to an express delivery, the status to
// "买家已付款". The row is ticked by the tick rule, as a refresh ticks it.
OrderRow makeRow(const QString &description)
{
    // Empty parts are kept, so positions stay fixed: "S1||虚拟物品" gives order S1, an empty waybill
    // and the method. Fields left off at the end read as empty through value().
    const QStringList fields = description.split(u'|');
    OrderRow row;
    row.subItems[OrderRow::OrderId] = fields.at(0);
    row.subItems[OrderRow::Waybill] = fields.value(1);
    const QString method = fields.value(2);
    row.subItems[OrderRow::ShippingMethod] = method.isEmpty() ? QStringLiteral("快递") : method;
    const QString status = fields.value(3);
    row.subItems[OrderRow::Status] = status.isEmpty() ? QStringLiteral("买家已付款") : status;
    row.subItems[OrderRow::Company] = fields.value(4);
    // Set last, because the tick rule is given the finished row.
    row.checked = IsShippableRow(row);
    return row;
}

std::vector<OrderRow> makeRows(const QStringList &descriptions)
{
    std::vector<OrderRow> rows;
    for (const QString &description : descriptions)
        rows.push_back(makeRow(description));
    return rows;
}

QString holdName(ShipmentHold hold)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a hold is added. The empty return serves values outside the enumeration.
    switch (hold) {
    case ShipmentHold::None:
        return QStringLiteral("None");
    case ShipmentHold::SeveralPurchases:
        return QStringLiteral("SeveralPurchases");
    case ShipmentHold::SameShipment:
        return QStringLiteral("SameShipment");
    case ShipmentHold::WaybillRepeated:
        return QStringLiteral("WaybillRepeated");
    case ShipmentHold::WaybillShippedBefore:
        return QStringLiteral("WaybillShippedBefore");
    case ShipmentHold::UncertainMatch:
        return QStringLiteral("UncertainMatch");
    case ShipmentHold::WaybillMismatch:
        return QStringLiteral("WaybillMismatch");
    case ShipmentHold::WaybillRefused:
        return QStringLiteral("WaybillRefused");
    case ShipmentHold::PurchaseRefunded:
        return QStringLiteral("PurchaseRefunded");
    case ShipmentHold::BuyerRefund:
        return QStringLiteral("BuyerRefund");
    case ShipmentHold::TrackUnread:
        return QStringLiteral("TrackUnread");
    case ShipmentHold::PickupMissing:
        return QStringLiteral("PickupMissing");
    }
    return {};
}

// Every row as "ticked|hold|note", in list order.
QStringList outcome(const std::vector<OrderRow> &rows)
{
    QStringList texts;
    // The parentheses matter: + binds tighter than ?:, so without them a ticked row would lose its
    // hold and note.
    for (const OrderRow &row : rows)
        texts.append((row.checked ? QStringLiteral("ticked|") : QStringLiteral("|")) +
                     holdName(row.hold) + u'|' + row.holdNote);
    return texts;
}

// These are whole texts as outcome() writes them, so a comparison covers tick, hold and note
// together. In each held text the tick is absent.
const QString ticked = QStringLiteral("ticked|None|");
const QString unticked = QStringLiteral("|None|");
const QString several = QStringLiteral("|SeveralPurchases|多个采购订单");
const QString sameShipment = QStringLiteral("|SameShipment|重复: 与本订单另一行同一发货");

// `others` leaves out the row's own order and joins the rest with 、, which is why it is read as
// UTF-8.
QString repeated(const char *others)
{
    return u"|WaybillRepeated|运单号重复: 订单 " + QString::fromUtf8(others);
}

// Here the orders come from the stored owners, not from the rows of the list.
QString shippedBefore(const char *others)
{
    return u"|WaybillShippedBefore|运单号已用于订单 " + QString::fromUtf8(others);
}

} // namespace

void TestShipmentGate::rules_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("stored"); // "waybill|order" held by stored sold orders
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one purchase ships")
        << QStringList{u"S1|W1"_s} << QStringList{} << QStringList{ticked};
    QTest::newRow("two purchases with different waybills are the seller's choice")
        << QStringList{u"S1|W1"_s, u"S1|W2"_s} << QStringList{} << QStringList{several, several};
    QTest::newRow("a purchase not shipped yet leaves the shipped one alone")
        << QStringList{u"S1|W1"_s, u"S1|"_s} << QStringList{} << QStringList{ticked, unticked};
    // The row without a waybill could not ship anyway, but it is marked because its order has two
    // different waybills. In the case above there is only one, so nothing is held.
    QTest::newRow("an ambiguous order holds its unshipped match too")
        << QStringList{u"S1|"_s, u"S1|W1"_s, u"S1|W2"_s} << QStringList{}
        << QStringList{several, several, several};
    // The first of two equal rows keeps its tick. S2 stands between them to show that they need
    // not be neighbours.
    QTest::newRow("one purchase read twice ships once")
        << QStringList{u"S1|W1"_s, u"S2|W2"_s, u"S1|W1"_s} << QStringList{}
        << QStringList{ticked, ticked, sameShipment};
    QTest::newRow("virtual goods twice ship once")
        << QStringList{u"S1||虚拟物品"_s, u"S1||虚拟物品"_s} << QStringList{}
        << QStringList{ticked, sameShipment};
    // Virtual goods without a waybill count as a shipment of their own, different from W1.
    QTest::newRow("virtual goods and a waybill are two shipments")
        << QStringList{u"S1||虚拟物品"_s, u"S1|W1"_s} << QStringList{}
        << QStringList{several, several};
    // Empty waybills are not compared between orders, or these two would hold each other.
    QTest::newRow("virtual goods on two orders need no waybill guard")
        << QStringList{u"S1||虚拟物品"_s, u"S2||虚拟物品"_s} << QStringList{}
        << QStringList{ticked, ticked};
    QTest::newRow("a waybill on two orders") << QStringList{u"S1|W1"_s, u"S2|W1"_s} << QStringList{}
                                             << QStringList{repeated("S2"), repeated("S1")};
    // The note follows the list, not the alphabet: the row of S1 names S3 before S2.
    QTest::newRow("a waybill on three orders names the two others in list order")
        << QStringList{u"S3|W1"_s, u"S1|W1"_s, u"S2|W1"_s} << QStringList{}
        << QStringList{repeated("S1、S2"), repeated("S3、S2"), repeated("S3、S1")};
    QTest::newRow("virtual goods with a waybill are guarded by it")
        << QStringList{u"S1|W1|虚拟物品"_s, u"S2|W1"_s} << QStringList{}
        << QStringList{repeated("S2"), repeated("S1")};
    QTest::newRow("a waybill shipped on another order")
        << QStringList{u"S1|W1"_s, u"S2|W2"_s} << QStringList{u"W1|S9"_s}
        << QStringList{shippedBefore("S9"), ticked};
    QTest::newRow("a waybill stored on its own order")
        << QStringList{u"S1|W1"_s} << QStringList{u"W1|S1"_s, u"W2|S9"_s} << QStringList{ticked};
    // Of the owners S9, S1, S8 and S9, the row's own order is dropped and the double one is named
    // once, which leaves S8、S9.
    QTest::newRow("a waybill shipped on two other orders names both, sorted")
        << QStringList{u"S1|W1"_s} << QStringList{u"W1|S9"_s, u"W1|S1"_s, u"W1|S8"_s, u"W1|S9"_s}
        << QStringList{shippedBefore("S8、S9")};
    // A row already shipped is not counted as a repetition within the list: S2 is held because of
    // the stored owner, not as WaybillRepeated.
    QTest::newRow("the shipped order in the list does not ship again, the other is held")
        << QStringList{u"S1|W1||卖家已发货"_s, u"S2|W1"_s} << QStringList{u"W1|S1"_s}
        << QStringList{unticked, shippedBefore("S1")};
    // S1's second row still counts as a use of W2, although that row is held for another reason.
    QTest::newRow("several purchases outweigh a repeated waybill")
        << QStringList{u"S1|W1"_s, u"S1|W2"_s, u"S2|W2"_s} << QStringList{}
        << QStringList{several, several, repeated("S1")};
    QTest::newRow("a repeated waybill outweighs one shipped before")
        << QStringList{u"S1|W1"_s, u"S2|W1"_s} << QStringList{u"W1|S9"_s}
        << QStringList{repeated("S2"), repeated("S1")};
    // Case, blanks and dashes are ignored in the comparison, so " w-1 " equals W1.
    QTest::newRow("a waybill typed another way on two orders")
        << QStringList{u"S1|W1"_s, u"S2| w-1 "_s} << QStringList{}
        << QStringList{repeated("S2"), repeated("S1")};
    // Full-width characters are folded too: ｗ１-2 becomes W12, the form the owner is stored under.
    QTest::newRow("a waybill typed another way than it was posted")
        << QStringList{u"S1|ｗ１-2"_s} << QStringList{u"W12|S9"_s}
        << QStringList{shippedBefore("S9")};
    QTest::newRow("a purchase read twice, typed two ways, ships once")
        << QStringList{u"S1|W1"_s, u"S1|w 1"_s} << QStringList{}
        << QStringList{ticked, sameShipment};
    // The clash with another order outweighs SameShipment, so neither row of S1 keeps a tick. S2's
    // note names S1 once although two rows carry it.
    QTest::newRow("a purchase read twice and also on another order")
        << QStringList{u"S1|W1"_s, u"S1|W1"_s, u"S2|W1"_s} << QStringList{}
        << QStringList{repeated("S2"), repeated("S2"), repeated("S1")};
}

void TestShipmentGate::rules()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);

    WaybillOwners owners;
    // One waybill may be inserted with several orders; the case with W1 on S9, S1 and S8 relies on
    // all of them being kept.
    for (const QString &pair : std::as_const(stored))
        owners.insert(pair.section(u'|', 0, 0), pair.section(u'|', 1, 1));
    std::vector<OrderRow> gated = makeRows(rows);
    ApplyShipmentGate(gated, owners);
    QCOMPARE(outcome(gated), expected);
}

void TestShipmentGate::neverTicks()
{
    // The seller's own unticking stands; holds are marked on ticked and unticked rows alike.
    std::vector<OrderRow> rows = makeRows({u"S1|W1"_s, u"S2|W2"_s, u"S2|W3"_s, u"S3|"_s});
    // Takes back the ticks makeRow() set, so a tick found afterwards could only come from the
    // gate.
    for (OrderRow &row : rows)
        row.checked = false;
    ApplyShipmentGate(rows, {});
    QCOMPARE(outcome(rows), QStringList({unticked, several, several, unticked}));
}

void TestShipmentGate::waybillRules_data()
{
    QTest::addColumn<QStringList>("rows"); // "order|waybill|method|status|company"
    QTest::addColumn<QStringList>("expected");

    const QString mismatch = u"|WaybillMismatch|运单号与快递公司不符"_s;
    QTest::newRow("a waybill that fits its courier ships")
        << QStringList{u"S1|75312345678901|||中通快递"_s} << QStringList{ticked};
    // Folded to plain digits and without the blank and the dash, this is the number of the case
    // above.
    QTest::newRow("fits as the seller typed it")
        << QStringList{u"S1|７５３１ ２３４５-６７８９０１|||中通快递"_s} << QStringList{ticked};
    // A number that fits another courier's rules adds that courier to the note. The cases below
    // fit none and get the bare note.
    QTest::newRow("a 圆通 number under 中通 names 圆通")
        << QStringList{u"S1|YT1234567890123|||中通快递"_s}
        << QStringList{mismatch + u", 像是 圆通速递 的单号"_s};
    // Thirteen digits, where the fitting number has fourteen.
    QTest::newRow("a digit missing")
        << QStringList{u"S1|7531234567890|||中通快递"_s} << QStringList{mismatch};
    QTest::newRow("a letter O for a zero")
        << QStringList{u"S1|YT12345678901O3|||圆通速递"_s} << QStringList{mismatch};
    // The whole text has to fit; containing a good number is not enough.
    QTest::newRow("a number copied twice")
        << QStringList{u"S1|YT1234567890123YT1234567890123|||圆通速递"_s} << QStringList{mismatch};
    QTest::newRow("a company without rules is not checked")
        << QStringList{u"S1|X1|||天天快递"_s} << QStringList{ticked};
    QTest::newRow("virtual goods are not checked")
        << QStringList{u"S1|CARD-7|虚拟物品||中通快递"_s} << QStringList{ticked};
    // The same number and company on an unshipped row would be a mismatch.
    QTest::newRow("a shipped row is left alone")
        << QStringList{u"S1|YT1234567890123||卖家已发货|中通快递"_s} << QStringList{unticked};
    QTest::newRow("a repeated waybill outweighs a mismatch")
        << QStringList{u"S1|YT1234567890123|||中通快递"_s, u"S2|YT1234567890123|||圆通速递"_s}
        << QStringList{repeated("S2"), repeated("S1")};
}

void TestShipmentGate::waybillRules()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);

    // Loaded when the first data row runs and shared by the later ones, which only read it.
    static const CourierRules rules = CourierRules::load(QStringLiteral(DORRIK_SHIPPED_COURIERS));
    std::vector<OrderRow> gated = makeRows(rows);
    // The gate has to run first: the last data row expects its WaybillRepeated to survive the
    // courier rules, though the first waybill also mismatches.
    ApplyShipmentGate(gated, {});
    ApplyWaybillRules(gated, rules);
    QCOMPARE(outcome(gated), expected);
}

void TestShipmentGate::candidateWaybills()
{
    // S3 has no waybill, S4 is virtual and S5 is shipped, so they give nothing. W2 appears twice,
    // in list order. O'Hara is followed by its upper-case form because the two differ, while W2 is
    // its own.
    const std::vector<OrderRow> rows =
        makeRows({u"S1|W2"_s, u"S2|W1"_s, u"S3|"_s, u"S4||虚拟物品"_s, u"S5|W3||卖家已发货"_s,
                  u"S6|W2"_s, u"S7|O'Hara"_s});
    QCOMPARE(CandidateWaybills(rows),
             QStringList({u"W2"_s, u"W1"_s, u"W2"_s, u"O'Hara"_s, u"O'HARA"_s}));
    QCOMPARE(CandidateWaybills({}), QStringList());
}

// Runs without an application object, so nothing tested here may depend on one.
QTEST_APPLESS_MAIN(TestShipmentGate)
#include "tst_shipmentgate.moc"
