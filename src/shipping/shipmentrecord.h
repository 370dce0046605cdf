#pragma once

#include "store/ordertable.h" // WriteSendStatus, WriteShippedStatus

#include <QString>

class DebugTrace;
class Prompts;
class StoreQuery;

// WriteSendStatus, with a database error told (an error notice, "ERR:" trace of the statement)
// and not raised, since the marketplace has accepted the shipment either way.
void SaveSendStatus(StoreQuery &query, DebugTrace &trace, Prompts &prompts,
                    const QString &orderNumber, const QString &shippingMethod,
                    const QString &company, const QString &waybill);

// The order's page says the buyer asked for a refund: its sold records' refund state becomes
// "退款中", unless it is "退款成功" already.
void WriteRefundRequested(StoreQuery &query, const QString &orderNumber);

// Tells a failed write-back of a confirmed shipment as SaveSendStatus does.
void ReportSendStatusFailure(StoreQuery &query, DebugTrace &trace, Prompts &prompts,
                             const QString &message);
