#pragma once

#include "store/journaltable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Store;
class StoreQuery;

namespace JournalState {
// The state as the seller reads it.
[[nodiscard]] QString displayText(const QString &state);
} // namespace JournalState

// What the journal says of an order before it is shipped.
enum class JournalVerdict {
    NotShipped,      // nothing, or only failed attempts or refund holds: it may be shipped
    Shipped,         // confirmed, or shipped elsewhere: it must not be shipped again
    Unknown,         // a post without an outcome, or a shipment elsewhere not checked: it must
                     // not be posted until reconciled
    ClaimedElsewhere // another program posts it now: it is not touched until that is over
};

// What beginPosting did.
struct PostingClaim
{
    qint64 id = 0; // the new "posting" row; 0 when the order could not be claimed
    JournalVerdict refusal = JournalVerdict::NotShipped; // why not, when id is 0
    JournalEntry holder; // the row that stood in the way, when id is 0
};

// The shipment journal in the store. Each state change is its own committed statement (or one
// transaction with the sold rows it belongs to), so what the journal says survives a crash.
// Every failure raises AppError.
//
// Several programs may share the store. A "posting" row is the claim of the program that wrote
// it on the order: it is written only when no other row of the order stands in the way, with
// every other program's claim held back meanwhile, and it is committed before the form is posted.
// Another program's open post younger than claimMinutes is that program's business; an older one
// (its program ended during the post) is settled like one's own.
class ShipmentJournal
{
public:
    // A post takes seconds; one left open this long belongs to a program that ended during it.
    static constexpr int claimMinutes = 30;

    explicit ShipmentJournal(Store &store);
    ~ShipmentJournal();
    ShipmentJournal(const ShipmentJournal &) = delete;
    ShipmentJournal &operator=(const ShipmentJournal &) = delete;

    // Claims the order for a post about to happen: writes its row in state "posting" unless the
    // order has a row other than a failure or a refund hold, which is returned instead.
    [[nodiscard]] PostingClaim beginPosting(const JournalEntry &entry);
    // The purchase the shipment passes on, found by its waybill (see JournalTable::findPurchase).
    void findPurchase(JournalEntry &entry, const QString &typedWaybill);
    // An attempt that ended without a post, or a post the marketplace did not take.
    void recordFailure(const JournalEntry &entry, const QString &reason);
    void markFailed(qint64 id, const QString &reason);
    // The consign page showed the buyer's refund request: nothing was posted. Like a failure, the
    // row keeps no later post of the order out. The order's sold rows are in refund ("退款中"), in
    // the same transaction.
    void recordRefundRequested(const JournalEntry &entry, const QString &reason);
    // The confirmed shipment and the sold rows of its order (status "卖家已发货" with the method,
    // company and waybill of the entry), in one transaction.
    void confirm(const JournalEntry &entry, const QString &reason = {});
    // The order was shipped without us: a journal row and the sold rows' status, in one
    // transaction; the sold rows' logistics values are left as they are.
    void recordShippedElsewhere(const JournalEntry &entry, const QString &reason);
    // An unchecked shipment elsewhere (JournalState::elsewhereUnchecked) settled by the order's
    // page: it shows the order shipped, or it still waits for the shipment, which takes the
    // recorded shipment back: the row is a failure and the sold rows are paid again, in one
    // transaction.
    void confirmShippedElsewhere(const JournalEntry &entry, const QString &reason);
    void withdrawShippedElsewhere(const JournalEntry &entry, const QString &reason);

    [[nodiscard]] JournalVerdict verdict(const QString &orderNumber);
    // Waybill -> the orders the marketplace confirmed a shipment of with it, sorted; only the
    // waybills of `waybills` that have any.
    [[nodiscard]] QHash<QString, QStringList> confirmedWaybills(const QStringList &waybills);
    // Waybills are looked up this many per statement.
    static constexpr int waybillsPerLookup = 400;
    // An open post of another program that is still under way: not ours to settle.
    [[nodiscard]] bool heldByOther(const JournalEntry &entry);
    // The open rows of one sell account, oldest first: posts without an outcome, and shipments
    // elsewhere an earlier version recorded unchecked.
    [[nodiscard]] QList<JournalEntry> unsettled(const QString &sellerNick);
    // The open rows of one order, oldest first.
    [[nodiscard]] QList<JournalEntry> unsettledOfOrder(const QString &orderNumber);
    // Newest first; `keyword` (trimmed) filters by order number, waybill, company or account.
    [[nodiscard]] QList<JournalEntry> entries(const QString &keyword = {});

private:
    [[nodiscard]] JournalVerdict verdictOf(const QList<JournalEntry> &standing);

    Store &m_store;
    JournalTable m_table;
    std::unique_ptr<StoreQuery> m_query; // the sold rows' writes
};
