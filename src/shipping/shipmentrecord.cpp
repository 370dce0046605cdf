#include "shipping/shipmentrecord.h"

#include "base/debugtrace.h"
#include "base/messagebox.h"
#include "store/sqltext.h"
#include "store/storequery.h"
#include "textutil/apperror.h"

void WriteSendStatus(StoreQuery &query, const QString &orderNumber, const QString &shippingMethod,
                     const QString &company, const QString &waybill)
{
    query.ClearSql();
    query.AddSqlLine(QStringLiteral("update TB_Order_Object set trade_status=1"));
    query.AddSqlLine(QStringLiteral(",logistics_type='") + SqlQuote(shippingMethod) + u'\'');
    query.AddSqlLine(QStringLiteral(",logistics_company='") + SqlQuote(company) + u'\'');
    query.AddSqlLine(QStringLiteral(",logistics_id='") + SqlQuote(waybill) + u'\'');
    query.AddSqlLine(QStringLiteral("where bizOrderId='") + SqlQuote(orderNumber) + u'\'');
    query.ExecuteStatement();
}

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
    trace.addLine(QStringLiteral("ERR:") + query.SqlText());
}

void WriteShippedStatus(StoreQuery &query, const QString &orderNumber)
{
    query.ClearSql();
    query.AddSqlLine(QStringLiteral("update TB_Order_Object set trade_status=1"));
    query.AddSqlLine(QStringLiteral("where bizOrderId='") + SqlQuote(orderNumber) + u'\'');
    query.ExecuteStatement();
}
