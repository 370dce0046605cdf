#include "store/profittable.h"

#include "store/storequery.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

QList<ProfitOrder> ReadProfitOrders(Store &store, const QDate &first, const QDate &last,
                                    const QString &sellerNick)
{
    StoreQuery query(store);
    // The latest journal row tells whether and how the order shipped, and with which purchase.
    // An order ships after its deal, so the journal is read from the range's first day on.
    query.SetSql(u"select o.bizOrderId,o.seller_nick,substr(o.dealtime,1,10) as day,"
                 "o.trade_status,o.refund_state,o.real_price,j.state,j.purchase_amount\r\n"
                 "from TB_Order_Object o\r\n"
                 "left join (select bizOrderId,max(uniqid) as last_id from TB_Ship_Journal"
                 " where posted_time>=? group by bizOrderId) l on l.bizOrderId=o.bizOrderId\r\n"
                 "left join TB_Ship_Journal j on j.uniqid=l.last_id\r\n"
                 "where o.dealtime>=? and o.dealtime<?"_s +
                 (sellerNick.isEmpty() ? QString() : u" and o.seller_nick=?"_s));
    const QString format = u"yyyy-MM-dd"_s;
    const QString firstDay = first.toString(format);
    QStringList values{firstDay, firstDay, last.addDays(1).toString(format)};
    if (!sellerNick.isEmpty())
        values.append(sellerNick);
    query.BindTexts(values);
    query.OpenQuery();
    QList<ProfitOrder> orders;
    orders.reserve(query.RowCount());
    QSet<QString> seen;
    QHash<QString, QDate> days; // parsing a date costs more than looking it up
    for (; !query.AtEnd(); query.NextRow()) {
        ProfitOrder order;
        order.orderNumber = query.FieldText(u"bizOrderId"_s);
        // An order of several items has a row per item, all with the order's amounts.
        if (seen.contains(order.orderNumber))
            continue;
        seen.insert(order.orderNumber);
        order.sellerNick = query.FieldText(u"seller_nick"_s);
        const QString day = query.FieldText(u"day"_s);
        auto known = days.constFind(day);
        if (known == days.cend())
            known = days.insert(day, QDate::fromString(day, format));
        order.day = *known;
        order.status = static_cast<int>(query.FieldInteger(u"trade_status"_s));
        order.refund = query.FieldText(u"refund_state"_s);
        order.sale = query.FieldMoney(u"real_price"_s);
        order.journalState = query.FieldText(u"state"_s);
        if (!query.FieldIsNull(u"purchase_amount"_s))
            order.purchaseAmount = query.FieldMoney(u"purchase_amount"_s);
        orders.append(order);
    }
    query.CloseQuery();
    return orders;
}
