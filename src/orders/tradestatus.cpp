/*
 * Translates between status texts, codes, checkbox positions and query tokens through one table.
 * Codes 1 to 5 and box indexes 0 to 4 both address that table by position, so its entries must
 * stay in code order. Reading a text is looser than writing one: variant wordings are accepted
 * too, and a text that fits no rule becomes UnknownTradeStatus.
 */
#include "orders/tradestatus.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct TradeStatus
{
    TradeStatusCode code;
    QString text;
    QString token;
};

const std::array<TradeStatus, 5> &tradeStatuses()
{
    static const std::array<TradeStatus, 5> statuses{{
        {SellerShipped, u"卖家已发货"_s, u"SEND"_s},
        {BuyerPaid, u"买家已付款"_s, u"PAID"_s},
        {WaitingBuyerPayment, u"等待买家付款"_s, u"NOT_PAID"_s},
        {TradeClosed, u"交易关闭"_s, u"DROP"_s},
        {TradeSucceeded, u"交易成功"_s, u"SUCCESS"_s},
    }};
    return statuses;
}

bool equalsAny(const QString &text, std::initializer_list<QString> candidates)
{
    return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

bool containsAny(const QString &text, std::initializer_list<QString> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&text](const QString &part) {
        return text.contains(part, Qt::CaseInsensitive);
    });
}

} // namespace

// The rules are tried in this order; a shipped order's text may also mention the payment.
TradeStatusCode StatusToCode(const QString &text)
{
    // "买家已付款，等待卖家发货" does not contain "已发货", so it falls through to the paid rule; a text holding
    // both "已发货" and "已付款" stops here as SellerShipped.
    if (equalsAny(text, {u"卖家已发货"_s, u"卖家发货"_s, u"卖家已发货，等待买家确认"_s}) ||
        containsAny(text, {u"卖家已发货"_s, u"商家已发货"_s, u"已发货"_s}))
        return SellerShipped;
    if (equalsAny(text, {u"买家已付款"_s, u"买家已付款，等待卖家发货"_s}) ||
        containsAny(text, {u"已付款"_s, u"买家已付款"_s}))
        return BuyerPaid;
    if (equalsAny(text, {u"等待买家付款"_s, u"拍下宝贝"_s}))
        return WaitingBuyerPayment;
    if (text == u"交易关闭")
        return TradeClosed;
    if (equalsAny(text, {u"交易成功"_s, u"确认收货"_s}))
        return TradeSucceeded;
    return UnknownTradeStatus;
}

QString CodeToStatus(int code)
{
    // The range check keeps the index valid: code 3 reads element 2, while -1 and 0 take the
    // fallback text.
    if (code >= SellerShipped && code <= TradeSucceeded)
        return tradeStatuses()[static_cast<std::size_t>(code - 1)].text;
    return u"未知"_s;
}

QString AuctionStatusToken(const StatusBoxes &boxes)
{
    if (std::count(boxes.begin(), boxes.end(), true) != 1)
        return u"ALL"_s;
    // Exactly one box is checked here, so the search cannot reach the end; with only the second
    // box checked, offset 1 gives "PAID".
    const auto checked = std::find(boxes.begin(), boxes.end(), true);
    return tradeStatuses()[static_cast<std::size_t>(checked - boxes.begin())].token;
}

QStringList SelectedStatusTexts(const StatusBoxes &boxes)
{
    QStringList texts;
    for (std::size_t box = 0; box < boxes.size(); ++box)
        if (boxes[box])
            texts.append(tradeStatuses()[box].text);
    return texts;
}
