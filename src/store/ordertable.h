#pragma once

#include "base/side.h"
#include "store/bulkrowwriter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Store;
class StoreQuery;

// The writers of the two order tables, TB_Order_Source (bought) and TB_Order_Object (sold). Every
// value is bound; a writer run again on the same query keeps its compiled statement. Each raises
// AppError when the store refuses, and leaves its statement in the query for the trace.

// The order table of a side: TB_Order_Source for bought orders, TB_Order_Object for sold ones.
[[nodiscard]] QString OrderTable(Side side);

// The columns of both order tables that a row is written with, uniqid (which the store draws)
// left out, in the order of OrderRowValues; the match keys (MatchKeyColumnList) follow them in
// every insert. The one list the writers, the import and the benches' generated rows use.
[[nodiscard]] const QStringList &OrderColumns();

// One order row with every value checked, ready to be written; none for null.
struct OrderRowValues
{
    int doctype = 0;             // 0 marketplace layout, 1 mall layout, 2 imported
    std::optional<QString> nick; // the buyer; an imported sold row names none
    int tradeStatus = 0;
    QString bizOrderId;
    std::optional<QString> bizOrderIdFk; // the paired order number; a download reads none
    std::optional<QString> dealtime;     // "yyyy-mm-dd hh:nn:ss"
    std::optional<QString> realPrice;    // a plain decimal, post fee included; none imported
    std::optional<QString> postFee;      // a plain decimal
    std::optional<QString> consignTime;
    QString logisticsType;
    QString logisticsCompany;
    QString logisticsId;
    QString addr;
    std::optional<QString> sellerNick; // an imported bought row names none
    QString receiverName;
    QString receiverMobile;
    QString receiverPhone;
    std::optional<QString> refundState; // a download writes it with the list (WriteRefundStates)

    friend bool operator==(const OrderRowValues &, const OrderRowValues &) = default;
};

// The row's values in the order of OrderColumns, then its match keys.
[[nodiscard]] BulkRowWriter::Row ColumnValuesOf(const OrderRowValues &row);

// Inserts the row into the table of `side`, with its match keys.
void InsertOrderRow(StoreQuery &query, Side side, const OrderRowValues &row);

// Many rows into the table of `side`, each with its match keys, in the caller's transaction: the
// insert of InsertOrderRow on a database file, COPY on a server (BulkRowWriter). Raises AppError
// when the store refuses a row.
class OrderRowWriter
{
public:
    OrderRowWriter(Store &store, StoreQuery &query, Side side);

    void addRow(const OrderRowValues &row);
    // BulkRowWriter::flush: other statements may run on the connection after it.
    void flush() { m_writer.flush(); }

private:
    BulkRowWriter m_writer;
};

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
