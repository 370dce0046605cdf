#pragma once

#include <QList>
#include <QString>

#include <memory>

class Store;
class StoreQuery;

// One attempt to ship a sold order, as the journal keeps it.
struct JournalEntry
{
    qint64 id = 0;
    QString orderNumber;
    QString sellerNick;
    QString kind; // a ShipmentKind token, see ShipmentKindToken
    QString shippingMethod;
    QString company;
    QString waybill;
    QString postedTime; // "yyyy-mm-dd hh:nn:ss"
    QString state;      // one of the JournalState texts
    QString reason;
    QString settledTime;
};

namespace JournalState {
// The form is about to be posted; no outcome is known yet. A row left in this state means the
// program ended between the post and the write-back.
inline QString posting()
{
    return QStringLiteral("posting");
}
// The marketplace confirmed the shipment, and the sold rows were written in the same transaction.
inline QString confirmed()
{
    return QStringLiteral("confirmed");
}
// Nothing was shipped (no form posted, or a post the marketplace did not accept).
inline QString failed()
{
    return QStringLiteral("failed");
}
// The marketplace no longer waits for this order's shipment, and no post of ours shipped it.
inline QString shippedElsewhere()
{
    return QStringLiteral("elsewhere");
}
// The state as the seller reads it.
[[nodiscard]] QString displayText(const QString &state);
} // namespace JournalState

// What the journal says of an order before it is shipped.
enum class JournalVerdict {
    NotShipped, // nothing, or only failed attempts: it may be shipped
    Shipped,    // confirmed, or shipped elsewhere: it must not be shipped again
    Unknown     // a post without an outcome: it must not be posted until reconciled
};

// The shipment journal in the store. Each state change is its own committed statement (or one
// transaction with the sold rows it belongs to), so what the journal says survives a crash.
// Every failure raises AppError.
class ShipmentJournal
{
public:
    explicit ShipmentJournal(Store &store);
    ~ShipmentJournal();
    ShipmentJournal(const ShipmentJournal &) = delete;
    ShipmentJournal &operator=(const ShipmentJournal &) = delete;

    // Writes the row of a post about to happen, in state "posting"; returns its id.
    [[nodiscard]] qint64 beginPosting(const JournalEntry &entry);
    // An attempt that ended without a post, or a post the marketplace did not take.
    void recordFailure(const JournalEntry &entry, const QString &reason);
    void markFailed(qint64 id, const QString &reason);
    // The confirmed shipment and the sold rows of its order (status "卖家已发货" with the method,
    // company and waybill of the entry), in one transaction.
    void confirm(const JournalEntry &entry, const QString &reason = {});
    // The order was shipped without us: a journal row and the sold rows' status, in one
    // transaction; the sold rows' logistics values are left as they are.
    void recordShippedElsewhere(const JournalEntry &entry, const QString &reason);

    [[nodiscard]] JournalVerdict verdict(const QString &orderNumber);
    // The posts without an outcome of one sell account, oldest first.
    [[nodiscard]] QList<JournalEntry> unsettled(const QString &sellerNick);
    // The posts without an outcome of one order, oldest first.
    [[nodiscard]] QList<JournalEntry> unsettledOfOrder(const QString &orderNumber);
    // Newest first; `keyword` (trimmed) filters by order number, waybill, company or account.
    [[nodiscard]] QList<JournalEntry> entries(const QString &keyword = {});

private:
    qint64 insert(const JournalEntry &entry, const QString &state, const QString &reason);
    void settle(qint64 id, const QString &state, const QString &reason);
    // The posts without an outcome whose `column` holds `value`, oldest first.
    QList<JournalEntry> unsettledWhere(const QString &column, const QString &value);

    Store &m_store;
    std::unique_ptr<StoreQuery> m_query;
};
