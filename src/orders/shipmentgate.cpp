#include "orders/shipmentgate.h"

#include "orders/refundstate.h"
#include "orders/tradestatus.h"
#include "store/parceltracks.h"
#include "textutil/courierrules.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The shipment a row that could ship would make: its waybill in its normal form, as it is posted
// and recorded, or virtual goods when it has none.
QString shipmentOf(const OrderRow &row)
{
    return NormalizeWaybill(row.subItem(OrderRow::Waybill));
}

const QString &orderOf(const OrderRow &row)
{
    return row.subItem(OrderRow::OrderId);
}

int strength(ShipmentHold hold)
{
    switch (hold) {
    case ShipmentHold::None:
        return 0;
    case ShipmentHold::SameShipment:
        return 1;
    // The parcel may yet be picked up: any doubt about the shipment itself weighs more.
    case ShipmentHold::TrackUnread:
    case ShipmentHold::PickupMissing:
        return 2;
    case ShipmentHold::UncertainMatch:
        return 3;
    case ShipmentHold::WaybillMismatch:
        return 4;
    case ShipmentHold::WaybillShippedBefore:
        return 5;
    case ShipmentHold::WaybillRepeated:
        return 6;
    case ShipmentHold::SeveralPurchases:
        return 7;
    case ShipmentHold::PurchaseRefunded:
        return 8;
    case ShipmentHold::WaybillRefused: // set by the batch run only
        return 9;
    case ShipmentHold::BuyerRefund:
        return 10;
    }
    return 0;
}

void holdRow(OrderRow &row, ShipmentHold hold, const QString &note)
{
    if (strength(hold) <= strength(row.hold))
        return;
    row.hold = hold;
    row.holdNote = note;
    row.checked = false;
}

QString orderNames(QStringList orders, const QString &own)
{
    orders.removeAll(own);
    return u"订单 " + orders.join(u'、');
}

// The stored value of `key`, or `fresh` stored as it when the key is new: one look-up either way.
template<typename Value>
Value &findOrInsert(QHash<QStringView, Value> &hash, QStringView key, Value fresh)
{
    const qsizetype before = hash.size();
    Value &value = hash[key];
    if (hash.size() != before)
        value = fresh;
    return value;
}

// The rows of one order that could ship: the first of them, and whether another would ship
// something else.
struct OrderShipments
{
    int firstRow;
    bool several = false;
};

struct Candidate
{
    int row;
    int order; // in the list of OrderShipments
};

} // namespace

QStringList CandidateWaybills(const std::vector<OrderRow> &rows)
{
    QStringList waybills;
    for (const OrderRow &row : rows) {
        const QString &waybill = row.subItem(OrderRow::Waybill);
        if (waybill.isEmpty() || !IsShippableRow(row))
            continue;
        // The store holds waybills as typed or as posted.
        waybills.append(waybill);
        if (QString normal = NormalizeWaybill(waybill); normal != waybill)
            waybills.append(std::move(normal));
    }
    return waybills;
}

void ApplyShipmentGate(std::vector<OrderRow> &rows, const WaybillOwners &shippedBefore)
{
    // A refresh gates a hundred thousand rows: one hash look-up per row that could ship and rule,
    // keyed by views of the rows' own texts and of their shipments, which outlive the hashes.
    std::vector<QString> rowShipments(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (IsShippableRow(rows[i]))
            rowShipments[i] = shipmentOf(rows[i]);
    }
    std::vector<Candidate> candidates;
    std::vector<OrderShipments> orders;
    QHash<QStringView, int> orderIndex;
    QHash<QStringView, int> firstRowOfWaybill;
    QHash<QStringView, QStringList> repeatedWaybills; // waybill -> its orders, when more than one
    orderIndex.reserve(static_cast<qsizetype>(rows.size()));
    firstRowOfWaybill.reserve(static_cast<qsizetype>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (!IsShippableRow(rows[i]))
            continue;
        const QString &order = orderOf(rows[i]);
        const QString &shipment = rowShipments[i];
        const int index = findOrInsert(orderIndex, order, static_cast<int>(orders.size()));
        if (index == static_cast<int>(orders.size()))
            orders.push_back({i});
        else if (rowShipments[orders[index].firstRow] != shipment)
            orders[index].several = true;
        candidates.push_back({i, index});

        if (shipment.isEmpty())
            continue;
        const QString &firstOrder = orderOf(rows[findOrInsert(firstRowOfWaybill, shipment, i)]);
        if (firstOrder == order)
            continue;
        QStringList &holders = repeatedWaybills[shipment];
        if (holders.isEmpty())
            holders.append(firstOrder);
        if (!holders.contains(order))
            holders.append(order);
    }

    QSet<QStringView> ambiguousOrders;
    for (const Candidate &candidate : candidates) {
        OrderRow &row = rows[candidate.row];
        const OrderShipments &shipments = orders[candidate.order];
        const QString &order = orderOf(row);
        if (shipments.several)
            ambiguousOrders.insert(order);
        else if (shipments.firstRow != candidate.row)
            holdRow(row, ShipmentHold::SameShipment,
                    QStringLiteral("重复: 与本订单另一行同一发货"));

        const QString &waybill = rowShipments[candidate.row];
        if (waybill.isEmpty())
            continue;
        if (const auto repeated = repeatedWaybills.constFind(waybill);
            repeated != repeatedWaybills.cend()) {
            holdRow(row, ShipmentHold::WaybillRepeated,
                    u"运单号重复: " + orderNames(*repeated, order));
            continue;
        }
        QStringList shippedOn;
        for (auto [owner, end] = shippedBefore.equal_range(waybill); owner != end; ++owner) {
            if (*owner != order && !shippedOn.contains(*owner))
                shippedOn.append(*owner);
        }
        if (!shippedOn.isEmpty()) {
            std::sort(shippedOn.begin(), shippedOn.end());
            holdRow(row, ShipmentHold::WaybillShippedBefore,
                    u"运单号已用于" + orderNames(shippedOn, order));
        }
    }

    // Every row of an ambiguous order is held, also its matches that could not ship yet: the
    // seller sees the whole choice.
    if (ambiguousOrders.isEmpty())
        return;
    for (OrderRow &row : rows) {
        if (ambiguousOrders.contains(orderOf(row)))
            holdRow(row, ShipmentHold::SeveralPurchases, QStringLiteral("多个采购订单"));
    }
}

void ApplyWaybillRules(std::vector<OrderRow> &rows, const CourierRules &rules)
{
    for (OrderRow &row : rows) {
        if (!IsShippableRow(row) || row.subItem(OrderRow::ShippingMethod) == VirtualGoodsMethod())
            continue;
        const WaybillCheck check =
            rules.check(row.subItem(OrderRow::Company), row.subItem(OrderRow::Waybill));
        if (check.verdict == WaybillCheck::Verdict::Mismatch)
            holdRow(row, ShipmentHold::WaybillMismatch,
                    CourierRules::mismatchText(check.lookAlikes));
    }
}

bool PurchaseSends(int status, const QString &refundState)
{
    return status != TradeClosed && !RefundState::HoldsShipment(refundState);
}

void ApplyPurchaseRefunds(std::vector<OrderRow> &rows, const std::vector<bool> &gone,
                          std::vector<SmartMatchFacts> *facts)
{
    if (std::find(gone.cbegin(), gone.cend(), true) == gone.cend())
        return;
    // Sold orders with a purchase that sends: their gone rows simply go.
    QSet<QStringView> sending;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!gone[i])
            sending.insert(rows[i].subItem(OrderRow::Uniqid));
    }
    static const QString paid = CodeToStatus(BuyerPaid);
    std::vector<OrderRow> kept;
    std::vector<SmartMatchFacts> keptFacts;
    kept.reserve(rows.size());
    if (facts)
        keptFacts.reserve(facts->size());
    QSet<QString> shownWithoutMatch;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        OrderRow &row = rows[i];
        if (gone[i]) {
            const QString &sold = row.subItem(OrderRow::Uniqid);
            if (sending.contains(sold) || shownWithoutMatch.contains(sold))
                continue;
            shownWithoutMatch.insert(sold);
            ClearAssociation(row);
            row.checked = false;
            if (row.subItem(OrderRow::Status) == paid) {
                row.hold = ShipmentHold::PurchaseRefunded;
                row.holdNote = QStringLiteral("采购单已退款或关闭");
            }
            if (facts)
                (*facts)[i].boughtId.clear();
        }
        kept.push_back(std::move(row));
        if (facts)
            keptFacts.push_back(std::move((*facts)[i]));
    }
    rows = std::move(kept);
    if (facts)
        *facts = std::move(keptFacts);
}

void ApplyRefundHolds(std::vector<OrderRow> &rows)
{
    static const QString paid = CodeToStatus(BuyerPaid);
    for (OrderRow &row : rows) {
        if (!RefundState::HoldsShipment(row.subItem(OrderRow::Refund)))
            continue;
        row.checked = false;
        if (row.subItem(OrderRow::Status) == paid)
            holdRow(row, ShipmentHold::BuyerRefund, QStringLiteral("买家申请退款"));
    }
}

void ApplyPickupGate(std::vector<OrderRow> &rows, const TrackStates &states)
{
    for (OrderRow &row : rows) {
        const QString &waybill = row.subItem(OrderRow::Waybill);
        if (!IsShippableRow(row) || waybill.isEmpty() ||
            row.subItem(OrderRow::ShippingMethod) == VirtualGoodsMethod())
            continue;
        auto state = states.constFind(waybill);
        if (state == states.cend())
            state = states.constFind(NormalizeWaybill(waybill));
        if (state == states.cend())
            holdRow(row, ShipmentHold::TrackUnread, QStringLiteral("物流未读取"));
        else if (*state == TrackState::notPickedUp())
            holdRow(row, ShipmentHold::PickupMissing, QStringLiteral("尚未揽收"));
    }
}
