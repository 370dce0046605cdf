#pragma once

#include "orders/orderrow.h"
#include "orders/smartmatch.h"

#include "textutil/courierrules.h"

#include <QHash>
#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <vector>

// Waybill number in its normal form (NormalizeWaybill) -> numbers of the sold orders that hold it.
using WaybillOwners = QMultiHash<QString, QString>;

// The waybill numbers of the rows that could ship (IsShippableRow), in list order, each as typed
// and, where it differs, in its normal form: the ones to look up among the stored sold orders.
[[nodiscard]] QStringList CandidateWaybills(const std::vector<OrderRow> &rows);

// Unticks and marks the sold rows that a batch run must not ship without the seller's choice, as
// the tick rule made them. Only rows that could ship (IsShippableRow) count; a row without a
// waybill then ships as virtual goods, and that is its shipment. Rows of one sold order share the
// order number.
//  - An order whose rows would ship different shipments (several purchases matched it) is
//    ambiguous: every row of it is held as SeveralPurchases.
//  - A waybill on rows of several orders is WaybillRepeated on each of them.
//  - A waybill that `shippedBefore` holds for another order is WaybillShippedBefore.
//  - An order whose rows all make the same shipment (one purchase read twice) keeps the first of
//    them; the others are SameShipment.
// A row that several rules hold keeps the strongest reason, in the order the list above gives.
// Nothing is ever ticked here.
void ApplyShipmentGate(std::vector<OrderRow> &rows, const WaybillOwners &shippedBefore);

// Holds the rows that could ship whose waybill fits none of its company's patterns, as
// WaybillMismatch, naming the couriers it looks like. Companies without rules, and virtual goods,
// are not checked.
void ApplyWaybillRules(std::vector<OrderRow> &rows, const CourierRules &rules);

// Whether a joined purchase in `status` with `refundState` still sends its parcel: not when it is
// "交易关闭", "退款中" or "退款成功".
[[nodiscard]] bool PurchaseSends(int status, const QString &refundState);

// Takes the purchases that send nothing (`gone`, beside the rows) out of the association: a sold
// order (rows of one Uniqid) that also matched a purchase that sends loses those rows; one that
// matched only such purchases keeps one row without a match, unticked, held as PurchaseRefunded
// ("采购单已退款或关闭") while it is "买家已付款". `facts`, when given, lose the same rows and the
// kept row's purchase.
void ApplyPurchaseRefunds(std::vector<OrderRow> &rows, const std::vector<bool> &gone,
                          std::vector<SmartMatchFacts> *facts);

// Unticks every row whose buyer asked for a refund or was refunded (its Refund sub-item holds the
// shipment), and holds it as BuyerRefund ("买家申请退款") while it is "买家已付款": the strongest
// reason, over any other.
void ApplyRefundHolds(std::vector<OrderRow> &rows);

// Waybill, as typed and in its normal form -> the state of its parcel's newest track read.
using TrackStates = QHash<QString, QString>;

// The pickup gate: holds the rows that could ship, other than virtual goods, whose parcel shows
// no pickup: TrackUnread ("物流未读取") when no track of the waybill was read, PickupMissing
// ("尚未揽收") when the track read has no courier's scan.
void ApplyPickupGate(std::vector<OrderRow> &rows, const TrackStates &states);
