#include "shipping/shipmentjournal.h"

#include "shipping/shipmentrecord.h"
#include "store/store.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/textutil.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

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
    if (state == elsewhereUnchecked())
        return u"已在别处发货 (待核对)"_s;
    if (state == refundRequested())
        return u"退款中, 未发货"_s;
    return state;
}

ShipmentJournal::ShipmentJournal(Store &store)
    : m_store(store)
    , m_table(store)
    , m_query(std::make_unique<StoreQuery>(store))
{}

ShipmentJournal::~ShipmentJournal() = default;

PostingClaim ShipmentJournal::beginPosting(const JournalEntry &entry)
{
    // The look and the claim are one: no other program can write its claim in between.
    StoreTransaction transaction(m_store, StoreTransaction::Lock::ShipmentClaims);
    PostingClaim claim;
    const QList<JournalEntry> standing = m_table.standingOfOrder(entry.orderNumber);
    if (!standing.isEmpty()) {
        claim.refusal = verdictOf(standing);
        claim.holder = standing.last();
        return claim;
    }
    claim.id = m_table.insert(entry, JournalState::posting(), QString());
    transaction.commit();
    return claim;
}

void ShipmentJournal::findPurchase(JournalEntry &entry, const QString &typedWaybill)
{
    m_table.findPurchase(entry, typedWaybill);
}

void ShipmentJournal::recordFailure(const JournalEntry &entry, const QString &reason)
{
    m_table.insert(entry, JournalState::failed(), reason);
}

void ShipmentJournal::recordRefundRequested(const JournalEntry &entry, const QString &reason)
{
    StoreTransaction transaction(m_store);
    m_table.insert(entry, JournalState::refundRequested(), reason);
    WriteRefundRequested(*m_query, entry.orderNumber);
    transaction.commit();
}

void ShipmentJournal::markFailed(qint64 id, const QString &reason)
{
    m_table.settle(id, JournalState::failed(), reason);
}

void ShipmentJournal::confirm(const JournalEntry &entry, const QString &reason)
{
    StoreTransaction transaction(m_store);
    m_table.settle(entry.id, JournalState::confirmed(), reason);
    WriteSendStatus(*m_query, entry.orderNumber, entry.shippingMethod, entry.company,
                    entry.waybill);
    transaction.commit();
}

void ShipmentJournal::recordShippedElsewhere(const JournalEntry &entry, const QString &reason)
{
    StoreTransaction transaction(m_store);
    m_table.insert(entry, JournalState::shippedElsewhere(), reason);
    WriteShippedStatus(*m_query, entry.orderNumber);
    transaction.commit();
}

void ShipmentJournal::confirmShippedElsewhere(const JournalEntry &entry, const QString &reason)
{
    m_table.settle(entry.id, JournalState::shippedElsewhere(), reason);
}

void ShipmentJournal::withdrawShippedElsewhere(const JournalEntry &entry, const QString &reason)
{
    StoreTransaction transaction(m_store);
    m_table.settle(entry.id, JournalState::failed(), reason);
    WriteAwaitingStatus(*m_query, entry.orderNumber);
    transaction.commit();
}

JournalVerdict ShipmentJournal::verdict(const QString &orderNumber)
{
    return verdictOf(m_table.standingOfOrder(orderNumber));
}

QHash<QString, QStringList> ShipmentJournal::confirmedWaybills(const QStringList &waybills)
{
    return m_table.confirmedWaybills(waybills, waybillsPerLookup);
}

JournalVerdict ShipmentJournal::verdictOf(const QList<JournalEntry> &standing)
{
    JournalVerdict verdict = JournalVerdict::NotShipped;
    for (const JournalEntry &entry : standing) {
        if (entry.state == JournalState::elsewhereUnchecked()) {
            if (verdict == JournalVerdict::NotShipped)
                verdict = JournalVerdict::Unknown;
            continue;
        }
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
    const QString now = m_table.now();
    const QString form = u"yyyy-MM-dd HH:mm:ss"_s;
    const QDateTime posted = QDateTime::fromString(entry.postedTime, form);
    const QDateTime current = QDateTime::fromString(now, form);
    // A time that does not read counts as recent: the claim is kept rather than broken.
    if (!posted.isValid() || !current.isValid())
        return true;
    return posted.secsTo(current) < claimMinutes * 60;
}

QList<JournalEntry> ShipmentJournal::unsettled(const QString &sellerNick)
{
    return m_table.unsettledOfSeller(sellerNick);
}

QList<JournalEntry> ShipmentJournal::unsettledOfOrder(const QString &orderNumber)
{
    return m_table.unsettledOfOrder(orderNumber);
}

QList<JournalEntry> ShipmentJournal::entries(const QString &keyword)
{
    return m_table.search(TrimText(keyword));
}
