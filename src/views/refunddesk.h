#pragma once

#include "views/refreshstatement.h"

#include <QList>
#include <QString>

#include <memory>

class Store;
class StoreQuery;

// What the seller should do about the purchase of a sold order with a refund.
namespace RefundAdvice {
inline QString cancelPurchase() // the purchase has not shipped yet
{
    return QStringLiteral("取消采购单");
}
inline QString interceptParcel() // the purchase has shipped
{
    return QStringLiteral("联系供货商拦截包裹");
}
inline QString nothingToDo() // the refund was closed, or nothing (more) was bought
{
    return QStringLiteral("无需处理");
}

// The advice for a sold order in `refundState` and its matched purchase (`matched` false when the
// association found none): a purchase that was closed or refunded itself sends nothing; one that
// was shipped, or has a waybill, is on its way.
[[nodiscard]] QString For(const QString &refundState, bool matched, int purchaseStatus,
                          const QString &purchaseRefund, const QString &purchaseWaybill);
} // namespace RefundAdvice

// One sold order with a refund and one purchase the association matched it with (none: the
// purchase's cells are empty).
struct RefundCase
{
    QString orderNumber;
    QString dealTime;
    QString buyerNick;
    QString orderStatus;
    QString refundState;
    QString purchaseNumber;
    QString purchaseStatus; // the purchase's status, and its own refund after a blank
    QString company;
    QString waybill;
    QString advice;
};

// "退款处理": every sold order of a sell account and date range that the list showed with a
// refund, matched with purchases as the sold list matches them, newest first.
class RefundDesk
{
public:
    explicit RefundDesk(Store &store);
    ~RefundDesk();
    RefundDesk(const RefundDesk &) = delete;
    RefundDesk &operator=(const RefundDesk &) = delete;

    // The cases of `accountShort` in the filter's dates (its status boxes and keyword are not
    // used) by association `mode`; `keyword` (trimmed) keeps those whose order or purchase
    // number, buyer or waybill contains it. Raises AppError on a store failure or invalid dates.
    [[nodiscard]] QList<RefundCase> cases(const QString &accountShort, const PaneFilter &filter,
                                          AssociationMode mode, const QString &keyword = {});

private:
    std::unique_ptr<StoreQuery> m_query;
};
