#include "shipping/shipmentjournal.h"

#include "shipping/shipmentrecord.h"
#include "store/sqldialect.h"
#include "store/sqltext.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/textutil.h"

#include <QDateTime>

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
    if (state == refundRequested())
        return u"退款中, 未发货"_s;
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
                     "settled_time,operator_name)"_s);
    query.AddSqlLine(
        u"select "_s + quoted(entry.orderNumber) + u',' + quoted(entry.sellerNick) + u',' +
        quoted(entry.kind) + u',' + quoted(entry.shippingMethod) + u',' + quoted(entry.company) +
        u',' + quoted(entry.waybill) + u",getdate()," + quoted(state) + u',' + quoted(reason) +
        (settled ? u",getdate()"_s : u",null"_s) + u',' + quoted(m_store.operatorName()));
    query.AddSqlLine(u"returning uniqid"_s);
    query.OpenQuery();
    const qint64 id = query.FieldInteger(u"uniqid"_s);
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

PostingClaim ShipmentJournal::beginPosting(const JournalEntry &entry)
{
    // The look and the claim are one: no other program can write its claim in between.
    StoreTransaction transaction(m_store);
    const QString lock = DialectOf(m_store.backend()).lockShipmentClaims;
    if (!lock.isEmpty()) {
        m_query->ClearSql();
        m_query->AddSqlLine(lock);
        m_query->ExecuteStatement();
    }
    PostingClaim claim;
    const QList<JournalEntry> standing = standingEntries(entry.orderNumber);
    if (!standing.isEmpty()) {
        claim.refusal = verdictOf(standing);
        claim.holder = standing.last();
        return claim;
    }
    claim.id = insert(entry, JournalState::posting(), QString());
    transaction.commit();
    return claim;
}

void ShipmentJournal::recordFailure(const JournalEntry &entry, const QString &reason)
{
    insert(entry, JournalState::failed(), reason);
}

void ShipmentJournal::recordRefundRequested(const JournalEntry &entry, const QString &reason)
{
    insert(entry, JournalState::refundRequested(), reason);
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
    return verdictOf(standingEntries(orderNumber));
}

QHash<QString, QStringList> ShipmentJournal::confirmedWaybills(const QStringList &waybills)
{
    QHash<QString, QStringList> orders;
    StoreQuery &query = *m_query;
    for (const QString &values : SqlValueLists(waybills, waybillsPerLookup)) {
        query.ClearSql();
        query.AddSqlLine(u"select distinct logistics_id,bizOrderId from TB_Ship_Journal"_s);
        query.AddSqlLine(u"where state="_s + quoted(JournalState::confirmed()) +
                         u" and logistics_id in ("_s + values + u')');
        query.AddSqlLine(u"order by bizOrderId"_s);
        query.OpenQuery();
        for (; !query.AtEnd(); query.NextRow())
            orders[query.FieldText(u"logistics_id"_s)].append(query.FieldText(u"bizOrderId"_s));
        query.CloseQuery();
    }
    return orders;
}

JournalVerdict ShipmentJournal::verdictOf(const QList<JournalEntry> &standing)
{
    JournalVerdict verdict = JournalVerdict::NotShipped;
    for (const JournalEntry &entry : standing) {
        if (entry.state != JournalState::posting())
            return JournalVerdict::Shipped;
        if (heldByOther(entry))
            verdict = JournalVerdict::ClaimedElsewhere;
        else if (verdict == JournalVerdict::NotShipped)
            verdict = JournalVerdict::Unknown;
    }
    return verdict;
}

bool ShipmentJournal::heldByOther(const JournalEntry &entry)
{
    // Rows from before the store was shared name no program: they are this one's.
    if (entry.state != JournalState::posting() || entry.operatorName.isEmpty() ||
        entry.operatorName == m_store.operatorName())
        return false;
    // The store's clock, not this PC's: every program measures the age alike.
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"select getdate() as now"_s);
    query.OpenQuery();
    const QString now = query.FieldText(u"now"_s);
    query.CloseQuery();
    const QString form = u"yyyy-MM-dd HH:mm:ss"_s;
    const QDateTime posted = QDateTime::fromString(entry.postedTime, form);
    const QDateTime current = QDateTime::fromString(now, form);
    // A time that does not read counts as recent: the claim is kept rather than broken.
    if (!posted.isValid() || !current.isValid())
        return true;
    return posted.secsTo(current) < claimMinutes * 60;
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
        entry.operatorName = query.FieldText(u"operator_name"_s);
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

QList<JournalEntry> ShipmentJournal::standingEntries(const QString &orderNumber)
{
    StoreQuery &query = *m_query;
    query.ClearSql();
    query.AddSqlLine(u"select * from TB_Ship_Journal where bizOrderId="_s + quoted(orderNumber));
    query.AddSqlLine(u"and state not in ("_s + quoted(JournalState::failed()) + u',' +
                     quoted(JournalState::refundRequested()) + u')');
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
