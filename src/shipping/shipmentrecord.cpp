#include "shipping/shipmentrecord.h"

#include "base/debugtrace.h"
#include "base/messagebox.h"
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
