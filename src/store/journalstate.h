#pragma once

#include <QString>

// The states of a row of the shipment journal, TB_Ship_Journal. The shipping room writes the
// journal; the lists read it to know which waybills were shipped.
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
// The consign page said the buyer asked for a refund: no form was posted. Like a failure it
// stands in the way of no later post: once the refund is closed the order may ship again.
inline QString refundRequested()
{
    return QStringLiteral("refund");
}
// The order's consign page showed it in a state that no longer waits for shipment (shipped,
// completed, closed), and no post of ours shipped it.
inline QString shippedElsewhere()
{
    return QStringLiteral("shipped-elsewhere");
}
// A shipment elsewhere written by an earlier version, which also took a login or error page for
// one. It is a claim to check: until a look at the order's page settles it, the order is neither
// shipped nor posted.
inline QString elsewhereUnchecked()
{
    return QStringLiteral("elsewhere");
}
} // namespace JournalState
