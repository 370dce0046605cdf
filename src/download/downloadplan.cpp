#include "download/downloadplan.h"

#include "base/logincontext.h"
#include "download/tradestatus.h"
#include "store/sqltext.h"
#include "store/storequery.h"

using namespace Qt::StringLiterals;

QString OrderTable(int mode)
{
    return mode == LoginContext::BuySide ? u"TB_Order_Source"_s : u"TB_Order_Object"_s;
}

void AddRangeCondition(StoreQuery &query, const OrderRange &range)
{
    const bool bought = range.mode == LoginContext::BuySide;
    query.AddSqlLine(u"where dealtime between '"_s + range.begin.toString(u"yyyy-MM-dd"_s) +
                     u" 00:00:00' and '"_s + range.end.toString(u"yyyy-MM-dd"_s) + u" 23:59:59'"_s);
    query.AddSqlLine((bought ? u"and nick='"_s : u"and seller_nick='"_s) + SqlQuote(range.owner) +
                     u'\'');
}

QHash<QString, StoredOrder> ReadStoredOrders(StoreQuery &query, const OrderRange &range)
{
    query.ClearSql();
    query.AddSqlLine(u"select uniqid,doctype,bizOrderId,trade_status,consign_time,logistics_type,"
                     u"logistics_id from "_s +
                     OrderTable(range.mode));
    AddRangeCondition(query, range);
    query.AddSqlLine(u"order by uniqid"_s);
    query.OpenQuery();
    QHash<QString, StoredOrder> stored;
    for (; !query.AtEnd(); query.NextRow()) {
        const QString bizOrderId = query.FieldText(u"bizOrderId"_s);
        if (stored.contains(bizOrderId))
            continue;
        stored.insert(bizOrderId,
                      {query.FieldInteger(u"uniqid"_s), int(query.FieldInteger(u"doctype"_s)),
                       query.FieldIsNull(u"trade_status"_s)
                           ? int(UnknownTradeStatus)
                           : int(query.FieldInteger(u"trade_status"_s)),
                       !query.FieldIsNull(u"consign_time"_s), query.FieldText(u"logistics_type"_s),
                       query.FieldText(u"logistics_id"_s)});
    }
    query.CloseQuery();
    return stored;
}

bool StoredRowIsCurrent(const StoredOrder &stored, int listStatusCode)
{
    const bool readFromDetailPage = stored.doctype == 0 || stored.doctype == 1;
    if (!readFromDetailPage || stored.statusCode != listStatusCode)
        return false;
    if (listStatusCode != SellerShipped)
        return true;
    // A shipment marked by the batch has no shipping time yet, and a supplier may mark an order
    // shipped before its waybill shows.
    return stored.hasConsignTime &&
           (!stored.logisticsId.isEmpty() || stored.logisticsType == u"虚拟物品"_s);
}

DownloadPlan PlanDetailReads(const QList<ListedOrder> &listed,
                             const QHash<QString, StoredOrder> &stored)
{
    DownloadPlan plan;
    for (const ListedOrder &order : listed) {
        const auto found =
            order.bizOrderId.isEmpty() ? stored.constEnd() : stored.constFind(order.bizOrderId);
        if (found != stored.constEnd() && StoredRowIsCurrent(*found, order.statusCode))
            plan.keptRows.append(found->uniqid);
        else
            plan.detailUrls.append(order.detailUrl);
    }
    return plan;
}
