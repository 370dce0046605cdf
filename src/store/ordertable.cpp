#include "store/ordertable.h"

#include "store/matchkeystore.h"
#include "store/storequery.h"

using namespace Qt::StringLiterals;

QString OrderTable(Side side)
{
    return side == Side::Bought ? u"TB_Order_Source"_s : u"TB_Order_Object"_s;
}

const QStringList &OrderColumns()
{
    static const QStringList columns{
        u"doctype"_s,        u"nick"_s,           u"trade_status"_s,      u"bizOrderId"_s,
        u"bizOrderId_fk"_s,  u"dealtime"_s,       u"real_price"_s,        u"post_fee"_s,
        u"consign_time"_s,   u"logistics_type"_s, u"logistics_company"_s, u"logistics_id"_s,
        u"addr"_s,           u"seller_nick"_s,    u"receiver_name"_s,     u"receiver_mobile"_s,
        u"receiver_phone"_s, u"refund_state"_s};
    return columns;
}

BulkRowWriter::Row ColumnValuesOf(const OrderRowValues &row)
{
    BulkRowWriter::Row values{QString::number(row.doctype),
                              row.nick,
                              QString::number(row.tradeStatus),
                              row.bizOrderId,
                              row.bizOrderIdFk,
                              row.dealtime,
                              row.realPrice,
                              row.postFee,
                              row.consignTime,
                              row.logisticsType,
                              row.logisticsCompany,
                              row.logisticsId,
                              row.addr,
                              row.sellerNick,
                              row.receiverName,
                              row.receiverMobile,
                              row.receiverPhone,
                              row.refundState};
    for (const QString &key :
         MatchKeyValues(row.addr, row.receiverName, row.receiverMobile, row.receiverPhone))
        values.append(key);
    return values;
}

namespace {
const QStringList &insertedColumns()
{
    static const QStringList columns = OrderColumns() + MatchKeyColumnList().split(u',');
    return columns;
}

QString insertStatement(Side side)
{
    const QStringList &columns = insertedColumns();
    return u"Insert Into "_s + OrderTable(side) + u"(\r\n"_s + columns.join(u',') +
           u")\r\nvalues ("_s + QStringList(columns.size(), u"?"_s).join(u',') + u')';
}

// The query, holding the insert of every column; the text is made once, and a query that holds
// it already keeps its compiled statement.
StoreQuery &preparedInsert(StoreQuery &query, Side side)
{
    static const QString bought = insertStatement(Side::Bought);
    static const QString sold = insertStatement(Side::Sold);
    query.SetSql(side == Side::Bought ? bought : sold);
    return query;
}
} // namespace

void InsertOrderRow(StoreQuery &query, Side side, const OrderRowValues &row)
{
    preparedInsert(query, side);
    const BulkRowWriter::Row values = ColumnValuesOf(row);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.BindValue(static_cast<int>(i + 1), values.at(i));
    query.ExecuteStatement();
}

OrderRowWriter::OrderRowWriter(Store &store, StoreQuery &query, Side side)
    : m_writer(store, preparedInsert(query, side), OrderTable(side), insertedColumns())
{}

void OrderRowWriter::addRow(const OrderRowValues &row)
{
    m_writer.addRow(ColumnValuesOf(row));
}

void DeleteOrderRows(StoreQuery &query, Side side, const QList<qint64> &uniqids)
{
    query.SetSql(u"delete from "_s + OrderTable(side) + u" where uniqid=?"_s);
    for (const qint64 uniqid : uniqids) {
        query.BindText(1, QString::number(uniqid));
        query.ExecuteStatement();
    }
}

void DeleteAccountOrders(StoreQuery &query, Side side, const QString &owner)
{
    query.SetSql(u"delete from "_s + OrderTable(side) +
                 (side == Side::Bought ? u" where nick=?"_s : u" where seller_nick=?"_s));
    query.BindText(1, owner);
    query.ExecuteStatement();
}

void WriteSendStatus(StoreQuery &query, const QString &orderNumber, const QString &shippingMethod,
                     const QString &company, const QString &waybill)
{
    query.SetSql(u"update TB_Order_Object set trade_status=1,logistics_type=?,logistics_company=?,"
                 "logistics_id=?\r\nwhere bizOrderId=?"_s);
    query.BindTexts({shippingMethod, company, waybill, orderNumber});
    query.ExecuteStatement();
}

void WriteShippedStatus(StoreQuery &query, const QString &orderNumber)
{
    query.SetSql(u"update TB_Order_Object set trade_status=1 where bizOrderId=?"_s);
    query.BindText(1, orderNumber);
    query.ExecuteStatement();
}

void WriteAwaitingStatus(StoreQuery &query, const QString &orderNumber)
{
    query.SetSql(
        u"update TB_Order_Object set trade_status=2 where bizOrderId=? and trade_status=1"_s);
    query.BindText(1, orderNumber);
    query.ExecuteStatement();
}
