#pragma once

#include "textutil/matchkeys.h"

#include <QString>
#include <QStringList>

#include <functional>

class Store;

// The match keys of an order row (textutil/matchkeys.h) as the order tables keep them: every
// insert of an order writes them, and rows stored before they existed get them once at start-up.
// NULL in match_mobile marks a row whose keys were never computed; a computed key may be empty.

// "match_mobile,match_name,match_addr": the key columns in the order MatchKeyValues gives.
[[nodiscard]] QString MatchKeyColumnList();
// The keys of an order from its stored texts, in the order of MatchKeyColumnList.
[[nodiscard]] QStringList MatchKeyValues(const QString &addr, const QString &receiverName,
                                         const QString &receiverMobile,
                                         const QString &receiverPhone);

// The statement that makes the index of the smart association's keys when it is missing.
[[nodiscard]] QString MatchKeyIndexStatement();

// Rows of both order tables whose keys were never computed.
[[nodiscard]] int CountRowsWithoutMatchKeys(Store &store);
// Whether any such row is left: asked at every start, so it stops at the first one.
[[nodiscard]] bool HasRowsWithoutMatchKeys(Store &store);

// Computes the missing keys of both order tables, a batch of rows per transaction, so that an
// end half way keeps the batches done and the next start goes on from there. In a database file
// the keys' index is dropped while many rows are keyed and made again at the end in one sorted
// pass: kept, every row's update would insert into it at random, and the fill would slow down
// as the table grows. `progress` is told
// the rows done and the rows to do before every batch and returns false to stop. True when
// every row has its keys.
using MatchKeyProgress = std::function<bool(int done, int total)>;
bool FillMatchKeys(Store &store, const MatchKeyProgress &progress = {});
