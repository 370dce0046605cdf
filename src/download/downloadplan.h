#pragma once

#include "download/listscanner.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class StoreQuery;

// One account's rows of a deal date range on one side: what a download run replaces.
struct OrderRange
{
    // 0 bought (TB_Order_Source, owned by `nick`), 1 sold (TB_Order_Object, by `seller_nick`)
    int mode = 0;
    QDate begin; // whole days, both included
    QDate end;
    QString owner; // the account's short name
};

// The order table of a side: TB_Order_Source for bought orders, TB_Order_Object for sold ones.
[[nodiscard]] QString OrderTable(int mode);

// Adds to `query` the lines "where ..." that select the range's rows: the deal time between the
// first and the last second of the range, and the owner test with which the list refresh selects
// the account's rows.
void AddRangeCondition(StoreQuery &query, const OrderRange &range);

// What a stored row tells about its order, enough to decide whether its detail page can tell more.
struct StoredOrder
{
    qint64 uniqid = 0;
    int doctype = 0; // 0 and 1 were read from a detail page; an imported row has 2
    int statusCode = -1;
    bool hasConsignTime = false;
    QString logisticsType;
    QString logisticsId;
};

// The range's rows by order number, the first stored row of each number.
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
};

// Reads the detail page of every listed order that `stored` does not hold as current, and keeps
// the stored rows of the others. A full download plans with no stored rows: it reads them all.
[[nodiscard]] DownloadPlan PlanDetailReads(const QList<ListedOrder> &listed,
                                           const QHash<QString, StoredOrder> &stored);
