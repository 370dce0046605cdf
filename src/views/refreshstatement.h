#pragma once

#include "base/side.h"
#include "download/tradestatus.h"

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
    ByReceiverAndMobile = 4
};

// The join condition of a mode (sold record a, bought record b); empty for no association.
[[nodiscard]] QString AssociationCondition(int mode);

// "-1" followed by ",k" for every ticked box k, so the list is valid with no box ticked.
[[nodiscard]] QString StatusCodeList(const PaneFilter &filter);

// The select of a list refresh, one clause per line. The bought side reads the bought orders of
// `accountShort`, the sold side the sold orders with the association columns of `mode`. Raises
// AppError when a date of the filter is not valid.
[[nodiscard]] QStringList BuildRefreshStatement(Side side, const QString &accountShort,
                                                const PaneFilter &filter, int mode);
