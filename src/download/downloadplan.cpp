#include "download/downloadplan.h"

#include "orders/tradestatus.h"
#include "store/storequery.h"

using namespace Qt::StringLiterals;

namespace {
QString ownerTest(const OrderRange &range)
{
    return range.side == Side::Bought ? u"nick=?"_s : u"seller_nick=?"_s;
}

// The deal time between the first and the last second of the range; two values.
const QString dealTimeTest = u"dealtime between ? and ?"_s;

QStringList dealTimeValues(const OrderRange &range)
{
    return {range.begin.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s,
            range.end.toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s};
}

// The range's rows: the account's, dealt within the range; rangeValues gives its three values.
QString rangeTest(const OrderRange &range)
{
    return ownerTest(range) + u" and "_s + dealTimeTest;
}

QStringList rangeValues(const OrderRange &range)
{
    return QStringList{range.owner} + dealTimeValues(range);
}

constexpr int importedDoctype = 2;
} // namespace

QList<StoredOrder> ReadStoredRows(StoreQuery &query, const OrderRange &range)
{
    query.SetSql(u"select uniqid,doctype,bizOrderId,trade_status,consign_time,bizOrderId_fk,"
                 u"logistics_type,logistics_company,logistics_id,refund_state from "_s +
                 OrderTable(range.side) + u"\r\nwhere "_s + ownerTest(range) + u" and ("_s +
                 dealTimeTest + u" or doctype="_s + QString::number(importedDoctype) +
                 u")\r\norder by uniqid"_s);
    query.BindTexts(rangeValues(range));
    query.OpenQuery();
    QList<StoredOrder> rows;
    rows.reserve(query.RowCount());
    for (; !query.AtEnd(); query.NextRow()) {
        rows.append({query.FieldInteger(u"uniqid"_s),
                     query.FieldText(u"bizOrderId"_s),
                     int(query.FieldInteger(u"doctype"_s)),
                     query.FieldIsNull(u"trade_status"_s)
                         ? int(UnknownTradeStatus)
                         : int(query.FieldInteger(u"trade_status"_s)),
                     !query.FieldIsNull(u"consign_time"_s),
                     {query.FieldText(u"bizOrderId_fk"_s), query.FieldText(u"logistics_type"_s),
                      query.FieldText(u"logistics_company"_s), query.FieldText(u"logistics_id"_s)},
                     query.FieldText(u"refund_state"_s)});
    }
    query.CloseQuery();
    return rows;
}

QHash<QString, StoredOrder> ReadStoredOrders(StoreQuery &query, const OrderRange &range)
{
    QHash<QString, StoredOrder> stored;
    for (const StoredOrder &row : ReadStoredRows(query, range)) {
        if (!stored.contains(row.bizOrderId))
            stored.insert(row.bizOrderId, row);
    }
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
           (!stored.pairing.logisticsId.isEmpty() || stored.pairing.logisticsType == u"虚拟物品"_s);
}

DownloadPlan PlanDetailReads(const QList<ListedOrder> &listed,
                             const QHash<QString, StoredOrder> &stored)
{
    // A number that several links give names none of them for sure: each is read.
    QHash<QString, int> links;
    for (const ListedOrder &order : listed)
        ++links[order.bizOrderId];
    DownloadPlan plan;
    for (const ListedOrder &order : listed) {
        const bool named = !order.bizOrderId.isEmpty() && links.value(order.bizOrderId) == 1;
        const auto found = named ? stored.constFind(order.bizOrderId) : stored.constEnd();
        if (found != stored.constEnd() && StoredRowIsCurrent(*found, order.statusCode)) {
            plan.keptRows.append(found->uniqid);
            if (found->refundState != order.refundState)
                ++plan.refundChanges;
        } else
            plan.detailUrls.append(order.detailUrl);
    }
    return plan;
}

RangeReplacement PlanRangeReplacement(const QList<StoredOrder> &stored,
                                      const QSet<QString> &shownOrders,
                                      const QSet<int> &tickedCodes, const QList<qint64> &keptRows,
                                      bool listComplete)
{
    const QSet<qint64> kept(keptRows.cbegin(), keptRows.cend());
    RangeReplacement replacement;
    for (const StoredOrder &row : stored) {
        if (kept.contains(row.uniqid))
            continue;
        const bool imported = row.doctype == importedDoctype;
        if (shownOrders.contains(row.bizOrderId)) {
            // The first imported pairing of an order is the one its replacement keeps.
            if (imported && !replacement.pairings.contains(row.bizOrderId))
                replacement.pairings.insert(row.bizOrderId, row.pairing);
            replacement.deletedRows.append(row.uniqid);
        } else if (!imported && listComplete && tickedCodes.contains(row.statusCode)) {
            replacement.deletedRows.append(row.uniqid);
        }
    }
    return replacement;
}

void WriteRefundStates(StoreQuery &query, const OrderRange &range, const QList<ListedOrder> &listed)
{
    query.SetSql(u"update "_s + OrderTable(range.side) +
                 u" set refund_state=nullif(?,'')\r\nwhere "_s + rangeTest(range) +
                 u" and bizOrderId=? and doctype<>"_s + QString::number(importedDoctype) +
                 u" and coalesce(refund_state,'')<>?"_s);
    for (const ListedOrder &order : listed) {
        if (order.bizOrderId.isEmpty())
            continue;
        query.BindTexts(QStringList{order.refundState} + rangeValues(range) +
                        QStringList{order.bizOrderId, order.refundState});
        query.ExecuteStatement();
    }
}

void KeepPairings(StoreQuery &query, const OrderRange &range,
                  const QHash<QString, OrderPairing> &pairings)
{
    // The assignments' values come first, then the range's and the order number.
    const auto update = [&query, &range](const QString &assignments, const QString &emptyColumn) {
        query.SetSql(u"update "_s + OrderTable(range.side) + u" set "_s + assignments +
                     u"\r\nwhere "_s + rangeTest(range) + u"\r\nand bizOrderId=? and doctype<>"_s +
                     QString::number(importedDoctype) + u" and coalesce("_s + emptyColumn +
                     u",'')=''"_s);
    };
    const QStringList values = rangeValues(range);
    update(u"bizOrderId_fk=?"_s, u"bizOrderId_fk"_s);
    for (auto pairing = pairings.cbegin(); pairing != pairings.cend(); ++pairing) {
        if (pairing->otherOrderId.isEmpty())
            continue;
        query.BindTexts(QStringList{pairing->otherOrderId} + values << pairing.key());
        query.ExecuteStatement();
    }
    update(u"logistics_type=?,logistics_company=?,logistics_id=?"_s, u"logistics_id"_s);
    for (auto pairing = pairings.cbegin(); pairing != pairings.cend(); ++pairing) {
        if (pairing->logisticsId.isEmpty())
            continue;
        query.BindTexts(
            QStringList{pairing->logisticsType, pairing->logisticsCompany, pairing->logisticsId} +
                values
            << pairing.key());
        query.ExecuteStatement();
    }
}
