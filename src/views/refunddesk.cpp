#include "views/refunddesk.h"

#include "orders/refundstate.h"
#include "orders/tradestatus.h"
#include "store/storequery.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

using namespace Qt::StringLiterals;

QString RefundAdvice::For(const QString &refundState, bool matched, int purchaseStatus,
                          const QString &purchaseRefund, const QString &purchaseWaybill)
{
    if (!RefundState::HoldsShipment(refundState) || !matched || purchaseStatus == TradeClosed ||
        RefundState::HoldsShipment(purchaseRefund))
        return nothingToDo();
    if (purchaseStatus == SellerShipped || purchaseStatus == TradeSucceeded ||
        !purchaseWaybill.isEmpty())
        return interceptParcel();
    return cancelPurchase();
}

RefundDesk::RefundDesk(Store &store)
    : m_query(std::make_unique<StoreQuery>(store))
{}

RefundDesk::~RefundDesk() = default;

QList<RefundCase> RefundDesk::cases(const QString &accountShort, const PaneFilter &filter,
                                    AssociationMode mode, const QString &keyword)
{
    if (!filter.startDate.isValid() || !filter.endDate.isValid())
        throw AppError(u"日期无效,请选择正确的日期."_s);
    const QString firstSecond = filter.startDate.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s;
    const QString lastSecond = filter.endDate.toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s;
    QString condition = AssociationCondition(mode);
    const bool smart = mode == SmartMatch;
    if (smart)
        condition += u" and b.dealtime between ? and ?"_s;

    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"select a.bizOrderId,a.dealtime,a.nick,a.trade_status,a.refund_state"_s);
    if (condition.isEmpty()) {
        query.AddSqlLine(u"from TB_Order_Object a"_s);
    } else {
        query.AddSqlLine(u",b.bizOrderId as bought_id,b.trade_status as bought_status,"
                         "b.refund_state as bought_refund,b.logistics_company,b.logistics_id"_s);
        query.AddSqlLine(u"from TB_Order_Object a left join TB_Order_Source b on "_s + condition);
    }
    query.AddSqlLine(u"where a.seller_nick=? and a.refund_state is not null"_s);
    query.AddSqlLine(u"and a.dealtime between ? and ?"_s);
    query.AddSqlLine(u"order by a.dealtime desc, a.bizOrderId"_s);
    int bind = 1;
    if (smart) {
        query.BindText(bind++, firstSecond);
        query.BindText(bind++, lastSecond);
    }
    query.BindText(bind++, accountShort);
    query.BindText(bind++, firstSecond);
    query.BindText(bind, lastSecond);

    const QString key = TrimText(keyword);
    QList<RefundCase> found;
    query.OpenQuery();
    for (; !query.AtEnd(); query.NextRow()) {
        RefundCase refund;
        refund.orderNumber = query.FieldText(u"bizOrderId"_s);
        refund.dealTime = query.FieldText(u"dealtime"_s);
        refund.buyerNick = query.FieldText(u"nick"_s);
        refund.orderStatus = CodeToStatus(int(query.FieldInteger(u"trade_status"_s)));
        refund.refundState = query.FieldText(u"refund_state"_s);
        const bool matched = !condition.isEmpty() && !query.FieldIsNull(u"bought_status"_s);
        int purchaseStatus = UnknownTradeStatus;
        QString purchaseRefund;
        if (matched) {
            refund.purchaseNumber = query.FieldText(u"bought_id"_s);
            purchaseStatus = int(query.FieldInteger(u"bought_status"_s));
            purchaseRefund = query.FieldText(u"bought_refund"_s);
            refund.purchaseStatus = purchaseRefund.isEmpty()
                                        ? CodeToStatus(purchaseStatus)
                                        : CodeToStatus(purchaseStatus) + u' ' + purchaseRefund;
            refund.company = query.FieldText(u"logistics_company"_s);
            refund.waybill = query.FieldText(u"logistics_id"_s);
        }
        refund.advice = RefundAdvice::For(refund.refundState, matched, purchaseStatus,
                                          purchaseRefund, refund.waybill);
        if (!key.isEmpty() &&
            !(refund.orderNumber.contains(key) || refund.purchaseNumber.contains(key) ||
              refund.buyerNick.contains(key, Qt::CaseInsensitive) || refund.waybill.contains(key)))
            continue;
        found.append(refund);
    }
    query.CloseQuery();
    return found;
}
