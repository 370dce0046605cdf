#pragma once

#include "base/side.h"
#include "download/listscanner.h"
#include "store/ordertable.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class StoreQuery;

// One account's rows of a deal date range on one side: what a download run replaces.
struct OrderRange
{
    // bought: TB_Order_Source, owned by `nick`; sold: TB_Order_Object, by `seller_nick`
    Side side = Side::Bought;
    QDate begin; // whole days, both included
    QDate end;
    QString owner; // the account's short name
};

// What an imported row pairs its order with: the other side's order number and the shipment.
struct OrderPairing
{
    QString otherOrderId; // bizOrderId_fk
    QString logisticsType;
    QString logisticsCompany;
    QString logisticsId;

    friend bool operator==(const OrderPairing &, const OrderPairing &) = default;
};

// What a stored row tells about its order, enough to decide whether its detail page can tell more
// and whether a run replaces it.
struct StoredOrder
{
    qint64 uniqid = 0;
    QString bizOrderId;
    int doctype = 0; // 0 and 1 were read from a detail page; an imported row has 2
    int statusCode = -1;
    bool hasConsignTime = false;
    OrderPairing pairing; // the row's own pairing columns
    QString refundState;  // empty for none
};

// The range's rows and the account's imported rows of any day (an imported row carries the time of
// its import, not the order's deal time), in the order they were stored.
[[nodiscard]] QList<StoredOrder> ReadStoredRows(StoreQuery &query, const OrderRange &range);

// The rows of ReadStoredRows by order number, the first stored row of each number.
[[nodiscard]] QHash<QString, StoredOrder> ReadStoredOrders(StoreQuery &query,
                                                           const OrderRange &range);

// True when the stored row holds all that the order's detail page would give for the state the
// list shows: it was read from a detail page, its state is the list's, and when that state is
// "卖家已发货" it has the shipping time and a waybill (or ships as virtual goods, which have none).
// The pages change only with the state and the logistics; anything else is read again.
[[nodiscard]] bool StoredRowIsCurrent(const StoredOrder &stored, int listStatusCode);

// The detail pages a run reads and the stored rows it keeps.
struct DownloadPlan
{
    QStringList detailUrls; // in list order
    QList<qint64> keptRows; // uniqid of each stored row that stays as it is
    int refundChanges = 0;  // kept rows whose refund state the list shows changed
};

// Reads the detail page of every listed order that `stored` does not hold as current, or whose
// link names no number or one that another link names too, and keeps the stored rows of the
// others. A full download plans with no stored rows: it reads them all. A changed refund state
// is a change the detail page cannot tell more of: the row is kept, and counted, and its state
// is written by WriteRefundStates.
[[nodiscard]] DownloadPlan PlanDetailReads(const QList<ListedOrder> &listed,
                                           const QHash<QString, StoredOrder> &stored);

// What a run that has read its orders does to the stored rows.
struct RangeReplacement
{
    QList<qint64> deletedRows; // uniqid, in stored order
    // Order number -> the pairing of its imported row, for the row that replaces it.
    QHash<QString, OrderPairing> pairings;
};

// The run asked for the orders of the ticked states only, so it replaces only what it asked for:
//  - every row of an order the list shows goes, but the rows kept, since the order's read (or
//    kept) row stands for it; an imported row's pairing passes on to that row;
//  - of the other rows, a row read from a detail page whose state is one of `tickedCodes` goes,
//    since the list no longer shows its order in that state, unless the list was cut short and
//    may have held it on a page never seen;
//  - any other row stays: other states, and imported rows of orders the list does not show.
[[nodiscard]] RangeReplacement PlanRangeReplacement(const QList<StoredOrder> &stored,
                                                    const QSet<QString> &shownOrders,
                                                    const QSet<int> &tickedCodes,
                                                    const QList<qint64> &keptRows,
                                                    bool listComplete);

// Writes the refund state of every listed order that names its number to the range's rows of the
// order read from detail pages, where it differs from the stored one.
void WriteRefundStates(StoreQuery &query, const OrderRange &range,
                       const QList<ListedOrder> &listed);

// Gives the range's rows that replaced an imported row its pairing where the detail page left it
// empty: the other order's number, and the shipment when the row has no waybill.
void KeepPairings(StoreQuery &query, const OrderRange &range,
                  const QHash<QString, OrderPairing> &pairings);
