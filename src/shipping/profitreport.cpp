#include "shipping/profitreport.h"

#include "orders/refundstate.h"
#include "orders/tradestatus.h"
#include "store/journalstate.h"
#include "store/profittable.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

void add(ProfitFigures &figures, const ProfitFigures &order)
{
    figures.sold += order.sold;
    figures.shipped += order.shipped;
    figures.waiting += order.waiting;
    for (auto reason = order.held.cbegin(); reason != order.held.cend(); ++reason)
        figures.held[reason.key()] += reason.value();
    figures.refunds += order.refunds;
    figures.unknownPurchase += order.unknownPurchase;
    figures.revenue = figures.revenue + order.revenue;
    figures.cost = figures.cost + order.cost;
}

// Why a paid order that did not ship was held back, as far as the store knows; empty for none.
QString heldReason(const ProfitOrder &order)
{
    if (order.refund == RefundState::requested() ||
        order.journalState == JournalState::refundRequested())
        return ProfitReport::buyerRefundReason();
    if (order.journalState == JournalState::failed())
        return ProfitReport::failedPostReason();
    if (order.journalState == JournalState::posting())
        return ProfitReport::unknownPostReason();
    return {};
}

// One order's share of the figures; nothing for an order not (yet) paid.
ProfitFigures figuresOf(const ProfitOrder &order)
{
    ProfitFigures figures;
    const bool refunded = order.refund == RefundState::refunded();
    const bool shipped = order.status == SellerShipped || order.status == TradeSucceeded ||
                         order.journalState == JournalState::confirmed() ||
                         order.journalState == JournalState::shippedElsewhere();
    if (order.status == WaitingBuyerPayment ||
        (order.status == TradeClosed && !refunded && !shipped))
        return figures;
    figures.sold = 1;
    figures.refunds = refunded ? 1 : 0;
    if (shipped) {
        figures.shipped = 1;
        if (!order.purchaseAmount) {
            figures.unknownPurchase = 1;
            return figures;
        }
        figures.revenue = refunded ? Money() : order.sale;
        figures.cost = *order.purchaseAmount;
    } else if (order.status == BuyerPaid && !refunded) {
        figures.waiting = 1;
        if (const QString reason = heldReason(order); !reason.isEmpty())
            figures.held[reason] = 1;
    }
    return figures;
}

} // namespace

QString ProfitFigures::marginText() const
{
    if (revenue.units() == 0)
        return {};
    // Hundredths of a percent, rounded half away from zero, in whole numbers only.
    const qint64 scaled = profit().units() * 10000;
    const qint64 half = revenue.units() / 2;
    const qint64 basisPoints = (scaled >= 0 ? scaled + half : scaled - half) / revenue.units();
    return Money::fromUnits(basisPoints * (Money::unitsPerYuan / 100)).toText();
}

int ProfitFigures::heldTotal() const
{
    int total = 0;
    for (const int count : held)
        total += count;
    return total;
}

QString ProfitReport::buyerRefundReason()
{
    return u"买家申请退款"_s;
}

QString ProfitReport::failedPostReason()
{
    return u"发货失败"_s;
}

QString ProfitReport::unknownPostReason()
{
    return u"发货结果未知"_s;
}

QString ProfitReport::unknownPurchaseText()
{
    return u"采购价未知"_s;
}

ProfitReport ProfitReport::read(Store &store, const QDate &first, const QDate &last,
                                const QString &sellerNick)
{
    ProfitReport report;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        ProfitFigures figures;
        figures.day = day;
        report.m_days.append(figures);
    }
    for (const ProfitOrder &order : ReadProfitOrders(store, first, last, sellerNick)) {
        const qint64 index = first.daysTo(order.day);
        if (index < 0 || index >= report.m_days.size())
            continue; // a deal time the store holds in no known form
        const ProfitFigures figures = figuresOf(order);
        add(report.m_days[index], figures);
        add(report.m_total, figures);
        if (figures.unknownPurchase)
            report.m_unknown.append(
                UnknownPurchase{order.day, order.orderNumber, order.sellerNick, order.sale});
    }
    return report;
}

QStringList ProfitReport::headers()
{
    return {u"日期"_s,       u"销售单数"_s, u"已发货"_s, u"待发货"_s, u"发货受阻"_s, u"退款"_s,
            u"采购价未知"_s, u"销售额"_s,   u"成本"_s,   u"利润"_s,   u"利润率(%)"_s};
}

QStringList ProfitReport::cells(const ProfitFigures &figures)
{
    return {figures.day.isValid() ? figures.day.toString(u"yyyy-MM-dd"_s) : u"合计"_s,
            QString::number(figures.sold),
            QString::number(figures.shipped),
            QString::number(figures.waiting),
            QString::number(figures.heldTotal()),
            QString::number(figures.refunds),
            QString::number(figures.unknownPurchase),
            figures.revenue.toText(),
            figures.cost.toText(),
            figures.profit().toText(),
            figures.marginText()};
}

QString ProfitReport::summaryText() const
{
    const ProfitFigures &all = m_total;
    QString text =
        u"销售 %1 单, 已发货 %2 单, 待发货 %3 单"_s.arg(all.sold).arg(all.shipped).arg(all.waiting);
    if (all.heldTotal() > 0) {
        QStringList reasons;
        for (auto reason = all.held.cbegin(); reason != all.held.cend(); ++reason)
            reasons.append(reason.key() + u' ' + QString::number(reason.value()));
        text += u" (发货受阻: "_s + reasons.join(u", "_s) + u')';
    }
    text += u", 退款 %1 单\n销售额 %2 元, 成本 %3 元, 利润 %4 元"_s.arg(all.refunds)
                .arg(all.revenue.toText(), all.cost.toText(), all.profit().toText());
    if (const QString margin = all.marginText(); !margin.isEmpty())
        text += u", 利润率 %1%"_s.arg(margin);
    if (!m_unknown.isEmpty()) {
        // The first orders by name; the seller finds the rest by the day in the list.
        constexpr qsizetype named = 10;
        QStringList orders;
        for (const UnknownPurchase &order : m_unknown.first(std::min(named, m_unknown.size())))
            orders.append(order.orderNumber);
        text += u"\n%1 (未计入利润) %2 单: %3%4"_s.arg(unknownPurchaseText())
                    .arg(m_unknown.size())
                    .arg(orders.join(u", "_s), m_unknown.size() > named ? u" 等"_s : QString());
    }
    return text;
}

QString ProfitReport::glanceText() const
{
    QString text = u"今日订单: 已发货 %1 单, 待发货 %2 单, 利润 %3 元"_s.arg(m_total.shipped)
                       .arg(m_total.waiting)
                       .arg(m_total.profit().toText());
    if (m_total.unknownPurchase > 0)
        text += u" (%1 单%2)"_s.arg(m_total.unknownPurchase).arg(unknownPurchaseText());
    return text;
}
