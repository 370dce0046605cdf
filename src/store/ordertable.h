#pragma once

#include "base/side.h"

#include <QList>
#include <QString>

#include <optional>

class StoreQuery;

// The writers of the two order tables, TB_Order_Source (bought) and TB_Order_Object (sold). Every
// value is bound; a writer run again on the same query keeps its compiled statement. Each raises
// AppError when the store refuses, and leaves its statement in the query for the trace.

// The order table of a side: TB_Order_Source for bought orders, TB_Order_Object for sold ones.
[[nodiscard]] QString OrderTable(Side side);

// One order row with every value checked, ready to be written.
struct OrderRowValues
{
    int doctype = 0; // 0 marketplace layout, 1 mall layout, 2 imported
    QString nick;    // the buyer
    int tradeStatus = 0;
    QString bizOrderId;
    std::optional<QString> dealtime; // "yyyy-mm-dd hh:nn:ss"; none for null
    QString realPrice;               // a plain decimal, post fee included
    QString postFee;                 // a plain decimal
    std::optional<QString> consignTime;
    QString logisticsType;
    QString logisticsCompany;
    QString logisticsId;
    QString addr;
    QString sellerNick;
    QString receiverName;
    QString receiverMobile;
    QString receiverPhone;

    friend bool operator==(const OrderRowValues &, const OrderRowValues &) = default;
};

// Inserts the row into the table of `side`, with its match keys.
void InsertOrderRow(StoreQuery &query, Side side, const OrderRowValues &row);

// Deletes the rows `uniqids` of the table of `side`.
void DeleteOrderRows(StoreQuery &query, Side side, const QList<qint64> &uniqids);

// Deletes every row the list of `owner` shows: bought rows of that buyer (nick) or sold rows of
// that seller (seller_nick).
void DeleteAccountOrders(StoreQuery &query, Side side, const QString &owner);

// Records a shipment the marketplace has confirmed: every sold record with the order number gets
// status 1 ("卖家已发货") and the method, company and waybill number it was shipped with.
void WriteSendStatus(StoreQuery &query, const QString &orderNumber, const QString &shippingMethod,
                     const QString &company, const QString &waybill);

// Marks every sold record of the order as shipped ("卖家已发货") without touching its logistics
// values: the marketplace shipped it without us.
void WriteShippedStatus(StoreQuery &query, const QString &orderNumber);
// Takes back a shipment recorded for the order without its page's word: every sold record of the
// order marked shipped ("卖家已发货") is paid ("买家已付款") again, its logistics values kept.
void WriteAwaitingStatus(StoreQuery &query, const QString &orderNumber);
