#include "app/ordercheck.h"

#include "store/storequery.h"
#include "textutil/courierrules.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Texts longer than this are compared by their common start and end only: an address is far
// shorter, and the table of the longest common sequence grows with the product of the lengths.
constexpr qsizetype longestCompared = 600;

std::pair<QList<bool>, QList<bool>> differingEnds(const QString &a, const QString &b)
{
    qsizetype start = 0;
    while (start < a.size() && start < b.size() && a.at(start) == b.at(start))
        ++start;
    qsizetype end = 0;
    while (end < a.size() - start && end < b.size() - start &&
           a.at(a.size() - 1 - end) == b.at(b.size() - 1 - end))
        ++end;
    QList<bool> inA(a.size(), false);
    QList<bool> inB(b.size(), false);
    for (qsizetype i = start; i < a.size() - end; ++i)
        inA[i] = true;
    for (qsizetype i = start; i < b.size() - end; ++i)
        inB[i] = true;
    return {inA, inB};
}
// The verdict of the refresh's waybill check, as the seller reads it.
QString verdictOf(const CourierRules &rules, const QString &company, const QString &waybill)
{
    const WaybillCheck result = rules.check(company, waybill);
    switch (result.verdict) {
    case WaybillCheck::Verdict::Fits:
        return u"符合 %1 的单号规则"_s.arg(rules.courier(company)->names.first());
    case WaybillCheck::Verdict::Mismatch:
        return CourierRules::mismatchText(result.lookAlikes);
    case WaybillCheck::Verdict::NotChecked:
        break;
    }
    return company.isEmpty() ? u"没有物流公司, 未核对"_s
                             : u"%1 没有运单号规则, 未核对"_s.arg(company);
}
} // namespace

PurchaseReceiver ReadPurchaseReceiver(Store &store, const QString &orderNumber, const QString &nick)
{
    PurchaseReceiver purchase;
    if (orderNumber.isEmpty())
        return purchase;
    StoreQuery query(store);
    query.AddSqlLine(u"select receiver_name,receiver_mobile,addr from TB_Order_Source"_s);
    query.AddSqlLine(nick.isEmpty() ? u"where bizOrderId=?"_s : u"where bizOrderId=? and nick=?"_s);
    query.BindText(1, orderNumber);
    if (!nick.isEmpty())
        query.BindText(2, nick);
    query.OpenQuery();
    if (!query.AtEnd()) {
        purchase.found = true;
        purchase.receiver = query.FieldText(u"receiver_name"_s);
        purchase.mobile = query.FieldText(u"receiver_mobile"_s);
        purchase.address = query.FieldText(u"addr"_s);
    }
    query.CloseQuery();
    return purchase;
}

std::pair<QList<bool>, QList<bool>> DifferingCharacters(const QString &a, const QString &b)
{
    if (a.size() > longestCompared || b.size() > longestCompared)
        return differingEnds(a, b);
    const auto n = static_cast<std::size_t>(a.size());
    const auto m = static_cast<std::size_t>(b.size());
    // common[i][j]: the longest common sequence of a from i and b from j.
    std::vector<unsigned short> common((n + 1) * (m + 1), 0);
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[at(i, j)] = a.at(qsizetype(i)) == b.at(qsizetype(j))
                                   ? static_cast<unsigned short>(common[at(i + 1, j + 1)] + 1)
                                   : std::max(common[at(i + 1, j)], common[at(i, j + 1)]);
        }
    }
    QList<bool> inA(a.size(), true);
    QList<bool> inB(b.size(), true);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n && j < m) {
        if (a.at(qsizetype(i)) == b.at(qsizetype(j))) {
            inA[qsizetype(i++)] = false;
            inB[qsizetype(j++)] = false;
        } else if (common[at(i + 1, j)] >= common[at(i, j + 1)]) {
            ++i;
        } else {
            ++j;
        }
    }
    return {inA, inB};
}

OrderCheck OrderCheck::of(const OrderRow &row, const PurchaseReceiver &purchase,
                          const CourierRules &rules)
{
    OrderCheck check;
    check.matched = !row.purchaseOrder.isEmpty();
    const auto plain = [&check](const QString &caption, const QString &sold,
                                const QString &bought) {
        check.lines.append({caption, sold, bought});
    };
    const auto compared = [&check, &purchase](const QString &caption, const QString &sold,
                                              const QString &bought) {
        CheckLine line{caption, sold, bought, purchase.found};
        if (line.compared)
            std::tie(line.soldDiffers, line.purchaseDiffers) = DifferingCharacters(sold, bought);
        check.lines.append(line);
    };
    plain(u"订单号"_s, row.subItem(OrderRow::OrderId), row.purchaseOrder);
    plain(u"账号"_s, row.subItem(OrderRow::SellerNick), row.purchaseNick);
    compared(u"收货人"_s, row.subItem(OrderRow::ReceiverName), purchase.receiver);
    compared(u"手机"_s, row.subItem(OrderRow::ReceiverMobile), purchase.mobile);
    compared(u"收货地址"_s, row.subItem(OrderRow::Address), purchase.address);
    // Under an association the list shows the purchase's company and waybill; without one they
    // are the sold order's own.
    const QString &company = row.subItem(OrderRow::Company);
    const QString &waybill = row.subItem(OrderRow::Waybill);
    plain(u"物流公司"_s, check.matched ? QString() : company, check.matched ? company : QString());
    plain(u"运单号码"_s, check.matched ? QString() : waybill, check.matched ? waybill : QString());

    if (row.subItem(OrderRow::ShippingMethod) == VirtualGoodsMethod())
        check.waybillVerdict = u"虚拟物品, 无需运单号"_s;
    else if (waybill.isEmpty())
        check.waybillVerdict = u"没有运单号"_s;
    else
        check.waybillVerdict = verdictOf(rules, company, waybill);
    if (row.hold != ShipmentHold::None)
        check.holdReason = row.holdNote;
    check.confidence = row.matchConfidence;
    return check;
}
