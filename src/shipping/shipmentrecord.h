#pragma once

#include <QString>

class DebugTrace;
class StoreQuery;

// Records a shipment the marketplace has confirmed: every sold record with the order number gets
// status 1 ("卖家已发货") and the method, company and waybill number it was shipped with. A
// database error is shown (message box, "ERR:" trace of the statement) and not raised, since the
// marketplace has accepted the shipment either way.
void SaveSendStatus(StoreQuery &query, DebugTrace &trace, const QString &orderNumber,
                    const QString &shippingMethod, const QString &company, const QString &waybill);
