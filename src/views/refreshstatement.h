#pragma once

#include "base/side.h"
#include "orders/tradestatus.h"
#include "store/store.h"

#include <QDate>
#include <QString>
#include <QStringList>

// What a pane's filter bar holds when its list is refreshed.
struct PaneFilter
{
    QString keyword;            // as typed; trimmed when the statement is built
    StatusBoxes statusTicked{}; // box k + 1 stands for trade status code k + 1
    QDate startDate;            // an invalid date fails the refresh
    QDate endDate;
};

// Association modes of the sold list: which bought record a sold record is matched with.
enum AssociationMode {
    NoAssociation = 0,
    ByAddress = 1,
    ByOrderNumbers = 2,
    ByReceiverMobileAndPhone = 3,
    ByReceiverAndMobile = 4,
    SmartMatch = 5 // "智能匹配": normalised keys, decided after the join (orders/smartmatch.h)
};
inline constexpr int AssociationModeCount = 6;

// A select with a "?" for each value from outside, one clause per line, and the values in order.
struct BoundStatement
{
    QStringList lines;
    QStringList values;

    friend bool operator==(const BoundStatement &, const BoundStatement &) = default;
};

// Where a page of a list starts: after the record listed last, by its deal time and uniqid.
struct ListCursor
{
    QString dealTime; // as stored; empty at the start of the list
    QString itemId;

    [[nodiscard]] bool isStart() const { return dealTime.isEmpty(); }
};

// The key both engines index a waybill by: without blanks and dashes, in capitals. Waybills typed
// alike but for these have one key; the program's normal form (NormalizeWaybill) also folds
// wide letters and other blanks and dashes, which the key keeps apart.
[[nodiscard]] QString WaybillKeyExpression(const QString &column);
[[nodiscard]] QString WaybillKey(const QString &waybill);

// The part of a list a refresh statement reads: the records named by uniqid and those of the order
// numbers named (either), then those after the cursor, at most `limit` (0: all). Empty, it reads
// the whole list.
struct ListSlice
{
    QStringList itemIds;
    QStringList orderNumbers;
    ListCursor after;
    int limit = 0;

    [[nodiscard]] bool isWhole() const;
    // Reaches its records through the uniqids or order numbers it names.
    [[nodiscard]] bool looksUp() const;
};

// Raises AppError when a date of the filter is not valid.
void CheckFilterDates(const PaneFilter &filter);

// The whole date range: no keyword and every status box ticked.
[[nodiscard]] bool CoversWholeRange(const PaneFilter &filter);

// The select of the smart association's candidate pairs of every sold order of `accountShort` in
// the filter's date range, whatever its status or keyword: who else claims a bought order. A
// purchase in "交易关闭", "退款中" or "退款成功" is claimed by none. On SQLite (`backend`) the
// pairs that agree in neither name nor address are left out in the statement.
// `boughtIds`, when given, keep only the pairs of those bought records.
[[nodiscard]] BoundStatement BuildSmartClaimStatement(const QString &accountShort,
                                                      const PaneFilter &filter,
                                                      StoreBackend backend,
                                                      const QStringList &boughtIds = {});

// The join condition of a mode (sold record a, bought record b); empty for no association. The
// smart association's also bounds the bought orders by the list's date range, which
// BuildRefreshStatement adds.
[[nodiscard]] QString AssociationCondition(AssociationMode mode);

// "-1" followed by ",k" for every ticked box k, so the list is valid with no box ticked.
[[nodiscard]] QString StatusCodeList(const PaneFilter &filter);

// The select of a list refresh, one clause per line. The bought side reads the bought orders of
// `accountShort`, the sold side the sold orders with the association columns of `mode` and, with
// a join, the matched purchase's status and refund as bought_status and bought_refund (all three
// left out without `withRefunds`: the benchmark's baseline). The smart association's pairs that
// agree in neither name nor address are left out in the statement where the engine compares
// addresses as the program does (SQLite's alike_addresses); the server sends them all. The rows
// come newest first, in an order every slice of the list keeps. Raises AppError when a date of
// the filter is not valid.
[[nodiscard]] BoundStatement BuildRefreshStatement(Side side, const QString &accountShort,
                                                   const PaneFilter &filter, AssociationMode mode,
                                                   bool withRefunds = true,
                                                   StoreBackend backend = StoreBackend::Sqlite,
                                                   const ListSlice &slice = {});

// The uniqids of the sold records of the list whose rows may ship a waybill of one of the keys
// (WaybillKey): matched in `mode` with a purchase holding it, or holding it themselves without
// association. Perhaps a few more, never fewer.
[[nodiscard]] BoundStatement BuildSharedWaybillStatement(const QString &accountShort,
                                                         const PaneFilter &filter,
                                                         AssociationMode mode,
                                                         const QStringList &waybillKeys,
                                                         StoreBackend backend);

// The next `limit` sold records of the list after `after` (and `offset` more), as uniqid,
// bizOrderId and dealtime, in the list's order: the records a page of the sold list shows.
[[nodiscard]] BoundStatement BuildItemPageStatement(const QString &accountShort,
                                                    const PaneFilter &filter,
                                                    const ListCursor &after, int limit,
                                                    int offset = 0);

// How many rows the list shows, as numbers to add up that the store answers from its indexes:
// the records of the list, and with an association the rows beyond one that a record's further
// purchases add (a sold record shows one row for every purchase that still sends and, smart
// association, agrees, or one row without). The server cannot compare addresses as the program
// does: for the smart association there the second statement gives the pairs of the records that
// may have more than one (uniqid and the smart association's facts), which the program counts.
[[nodiscard]] QList<BoundStatement> BuildRowCountStatements(Side side, const QString &accountShort,
                                                            const PaneFilter &filter,
                                                            AssociationMode mode, bool withRefunds,
                                                            StoreBackend backend);
