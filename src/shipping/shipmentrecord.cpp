#include "shipping/shipmentrecord.h"

#include "base/debugtrace.h"
#include "base/messagebox.h"
#include "orders/refundstate.h"
#include "store/storequery.h"
#include "textutil/apperror.h"

void SaveSendStatus(StoreQuery &query, DebugTrace &trace, const QString &orderNumber,
                    const QString &shippingMethod, const QString &company, const QString &waybill)
{
    try {
        WriteSendStatus(query, orderNumber, shippingMethod, company, waybill);
    } catch (const AppError &error) {
        ReportSendStatusFailure(query, trace, error.message());
    }
}

void ReportSendStatusFailure(StoreQuery &query, DebugTrace &trace, const QString &message)
{
    MessageBox::error(message);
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
