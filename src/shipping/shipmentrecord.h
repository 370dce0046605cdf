#pragma once

#include <QString>

class DebugTrace;
class StoreQuery;

// Records a shipment the marketplace has confirmed: every sold record with the order number gets
// status 1 ("卖家已发货") and the method, company and waybill number it was shipped with. Raises
// AppError when the store refuses.
void WriteSendStatus(StoreQuery &query, const QString &orderNumber, const QString &shippingMethod,
                     const QString &company, const QString &waybill);

// WriteSendStatus, with a database error shown (message box, "ERR:" trace of the statement) and
// not raised, since the marketplace has accepted the shipment either way.
void SaveSendStatus(StoreQuery &query, DebugTrace &trace, const QString &orderNumber,
                    const QString &shippingMethod, const QString &company, const QString &waybill);

// Shows a failed write-back of a confirmed shipment as SaveSendStatus does.
void ReportSendStatusFailure(StoreQuery &query, DebugTrace &trace, const QString &message);

// Marks every sold record of the order as shipped ("卖家已发货") without touching its logistics
// values: the marketplace shipped it without us. Raises AppError when the store refuses.
void WriteShippedStatus(StoreQuery &query, const QString &orderNumber);
