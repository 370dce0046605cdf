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
// The marketplace no longer waits for this order's shipment, and no post of ours shipped it.
inline QString shippedElsewhere()
{
    return QStringLiteral("elsewhere");
}
} // namespace JournalState
