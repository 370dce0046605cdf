#include "shipmentrecord.h"

#include "apperror.h"
#include "debugtrace.h"
#include "messagebox.h"
#include "sqltext.h"
#include "storequery.h"

void SaveSendStatus(StoreQuery &query, DebugTrace &trace, const QString &orderNumber,
                    const QString &shippingMethod, const QString &company, const QString &waybill)
{
    try {
        query.ClearSql();
        query.AddSqlLine(QStringLiteral("update TB_Order_Object set trade_status=1"));
        query.AddSqlLine(QStringLiteral(",logistics_type='") + SqlQuote(shippingMethod) + u'\'');
        query.AddSqlLine(QStringLiteral(",logistics_company='") + SqlQuote(company) + u'\'');
        query.AddSqlLine(QStringLiteral(",logistics_id='") + SqlQuote(waybill) + u'\'');
        query.AddSqlLine(QStringLiteral("where bizOrderId='") + SqlQuote(orderNumber) + u'\'');
        query.ExecuteStatement();
    } catch (const AppError &error) {
        MessageBox::error(error.message());
        trace.addLine(QStringLiteral("ERR:") + query.SqlText());
    }
}
