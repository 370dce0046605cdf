#include "shipping/shipmentjournal.h"

#include "shipping/shipmentrecord.h"
#include "store/sqltext.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/textutil.h"

using namespace Qt::StringLiterals;

namespace {
QString quoted(const QString &text)
{
    return u'\'' + SqlQuote(text) + u'\'';
}
} // namespace

QString JournalState::displayText(const QString &state)
{
    if (state == posting())
        return u"结果未知"_s;
    if (state == confirmed())
        return u"已发货"_s;
    if (state == failed())
        return u"未发货"_s;
    if (state == shippedElsewhere())
        return u"已在别处发货"_s;
    return state;
}

ShipmentJournal::ShipmentJournal(Store &store)
    : m_store(store)
    , m_query(std::make_unique<StoreQuery>(store))
{}

ShipmentJournal::~ShipmentJournal() = default;

qint64 ShipmentJournal::insert(const JournalEntry &entry, const QString &state,
                               const QString &reason)
{
    StoreQuery &query = *m_query;
    const bool settled = state != JournalState::posting();
    query.ClearSql();
    query.AddSqlLine(u"insert into TB_Ship_Journal(bizOrderId,seller_nick,ship_kind,"
                     "logistics_type,logistics_company,logistics_id,posted_time,state,reason,"
                     "settled_time)"_s);
    query.AddSqlLine(u"select "_s + quoted(entry.orderNumber) + u',' + quoted(entry.sellerNick) +
                     u',' + quoted(entry.kind) + u',' + quoted(entry.shippingMethod) + u',' +
                     quoted(entry.company) + u',' + quoted(entry.waybill) + u",getdate()," +
                     quoted(state) + u',' + quoted(reason) +
                     (settled ? u",getdate()"_s : u",null"_s));
    query.ExecuteStatement();
    query.ClearSql();
    query.AddSqlLine(u"select last_insert_rowid() as id"_s);
    query.OpenQuery();
    const qint64 id = query.FieldInteger(u"id"_s);
    query.CloseQuery();
    return id;
}

void ShipmentJournal::settle(qint64 id, const QString &state, const QString &reason)
{
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"update TB_Ship_Journal set state="_s + quoted(state) + u",reason=" +
                     quoted(reason) + u",settled_time=getdate()");
    query.AddSqlLine(u"where uniqid="_s + QString::number(id));
    query.ExecuteStatement();
}

qint64 ShipmentJournal::beginPosting(const JournalEntry &entry)
{
    return insert(entry, JournalState::posting(), QString());
}

void ShipmentJournal::recordFailure(const JournalEntry &entry, const QString &reason)
{
    insert(entry, JournalState::failed(), reason);
}

void ShipmentJournal::markFailed(qint64 id, const QString &reason)
{
    settle(id, JournalState::failed(), reason);
}

void ShipmentJournal::confirm(const JournalEntry &entry, const QString &reason)
{
    StoreTransaction transaction(m_store);
    settle(entry.id, JournalState::confirmed(), reason);
    WriteSendStatus(*m_query, entry.orderNumber, entry.shippingMethod, entry.company,
                    entry.waybill);
    transaction.commit();
}

void ShipmentJournal::recordShippedElsewhere(const JournalEntry &entry, const QString &reason)
{
    StoreTransaction transaction(m_store);
    insert(entry, JournalState::shippedElsewhere(), reason);
    WriteShippedStatus(*m_query, entry.orderNumber);
    transaction.commit();
}

JournalVerdict ShipmentJournal::verdict(const QString &orderNumber)
{
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"select state from TB_Ship_Journal where bizOrderId="_s +
                     quoted(orderNumber));
    query.AddSqlLine(u"and state<>"_s + quoted(JournalState::failed()));
    query.OpenQuery();
    JournalVerdict verdict = JournalVerdict::NotShipped;
    for (; !query.AtEnd(); query.NextRow()) {
        if (query.FieldText(u"state"_s) == JournalState::posting()) {
            verdict = JournalVerdict::Unknown;
        } else {
            verdict = JournalVerdict::Shipped;
            break;
        }
    }
    query.CloseQuery();
    return verdict;
}

namespace {
QList<JournalEntry> readEntries(StoreQuery &query)
{
    QList<JournalEntry> entries;
    query.OpenQuery();
    for (; !query.AtEnd(); query.NextRow()) {
        JournalEntry entry;
        entry.id = query.FieldInteger(u"uniqid"_s);
        entry.orderNumber = query.FieldText(u"bizOrderId"_s);
        entry.sellerNick = query.FieldText(u"seller_nick"_s);
        entry.kind = query.FieldText(u"ship_kind"_s);
        entry.shippingMethod = query.FieldText(u"logistics_type"_s);
        entry.company = query.FieldText(u"logistics_company"_s);
        entry.waybill = query.FieldText(u"logistics_id"_s);
        entry.postedTime = query.FieldText(u"posted_time"_s);
        entry.state = query.FieldText(u"state"_s);
        entry.reason = query.FieldText(u"reason"_s);
        entry.settledTime = query.FieldText(u"settled_time"_s);
        entries.append(entry);
    }
    query.CloseQuery();
    return entries;
}
} // namespace

QList<JournalEntry> ShipmentJournal::unsettledWhere(const QString &column, const QString &value)
{
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"select * from TB_Ship_Journal where state="_s +
                     quoted(JournalState::posting()));
    query.AddSqlLine(u"and "_s + column + u'=' + quoted(value));
    query.AddSqlLine(u"order by uniqid"_s);
    return readEntries(query);
}

QList<JournalEntry> ShipmentJournal::unsettled(const QString &sellerNick)
{
    return unsettledWhere(u"seller_nick"_s, sellerNick);
}

QList<JournalEntry> ShipmentJournal::unsettledOfOrder(const QString &orderNumber)
{
    return unsettledWhere(u"bizOrderId"_s, orderNumber);
}

QList<JournalEntry> ShipmentJournal::entries(const QString &keyword)
{
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"select * from TB_Ship_Journal"_s);
    const QString key = TrimText(keyword);
    if (!key.isEmpty()) {
        // Searched as plain text: "%" and "_" in the keyword match only themselves.
        query.AddSqlLine(u"where instr(bizOrderId,"_s + quoted(key) +
                         u")>0 or instr(logistics_id," + quoted(key) +
                         u")>0 or instr(logistics_company," + quoted(key) +
                         u")>0 or instr(seller_nick," + quoted(key) + u")>0");
    }
    query.AddSqlLine(u"order by uniqid desc"_s);
    return readEntries(query);
}
