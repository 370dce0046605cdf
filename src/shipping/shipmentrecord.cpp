#include "shipping/shipmentrecord.h"

#include "base/debugtrace.h"
#include "base/prompts.h"
#include "orders/refundstate.h"
#include "store/storequery.h"
#include "textutil/apperror.h"

void SaveSendStatus(StoreQuery &query, DebugTrace &trace, Prompts &prompts,
                    const QString &orderNumber, const QString &shippingMethod,
                    const QString &company, const QString &waybill)
{
    try {
        WriteSendStatus(query, orderNumber, shippingMethod, company, waybill);
    } catch (const AppError &error) {
        ReportSendStatusFailure(query, trace, prompts, error.message());
    }
}

void ReportSendStatusFailure(StoreQuery &query, DebugTrace &trace, Prompts &prompts,
                             const QString &message)
{
    prompts.tell(Notice::error(message));
    trace.addLine(QStringLiteral("ERR:") + query.TraceText());
}

void WriteRefundRequested(StoreQuery &query, const QString &orderNumber)
{
    query.SetSql(QStringLiteral("update TB_Order_Object set refund_state=? where bizOrderId=?"
                                " and coalesce(refund_state,'') not in (?,?)"));
    query.BindTexts(
        {RefundState::requested(), orderNumber, RefundState::requested(), RefundState::refunded()});
    query.ExecuteStatement();
}
