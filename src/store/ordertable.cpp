#include "store/ordertable.h"

#include "store/matchkeystore.h"
#include "store/storequery.h"

using namespace Qt::StringLiterals;

QString OrderTable(Side side)
{
    return side == Side::Bought ? u"TB_Order_Source"_s : u"TB_Order_Object"_s;
}

void InsertOrderRow(StoreQuery &query, Side side, const OrderRowValues &row)
{
    query.SetSql(u"Insert Into "_s + OrderTable(side) +
                 u"(doctype,nick,trade_status,bizOrderId,dealtime,real_price,post_fee,"
                 u"consign_time,logistics_type,logistics_company,logistics_id,addr,"
                 u"seller_nick,receiver_name,receiver_mobile,receiver_phone,"_s +
                 MatchKeyColumnList() + u")\r\nvalues (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"_s);
    query.BindTexts(
        {QString::number(row.doctype), row.nick, QString::number(row.tradeStatus), row.bizOrderId});
    query.BindValue(5, row.dealtime);
    query.BindText(6, row.realPrice);
    query.BindText(7, row.postFee);
    query.BindValue(8, row.consignTime);
    int position = 9;
    for (const QString &value :
         QStringList{row.logisticsType, row.logisticsCompany, row.logisticsId, row.addr,
                     row.sellerNick, row.receiverName, row.receiverMobile, row.receiverPhone} +
             MatchKeyValues(row.addr, row.receiverName, row.receiverMobile, row.receiverPhone))
        query.BindText(position++, value);
    query.ExecuteStatement();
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
