#pragma once

#include "store/money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Store;

// One sold order as the profit figures need it: the sale, its state and what the journal kept of
// its shipment.
struct ProfitOrder
{
    QString orderNumber;
    QString sellerNick;
    QDate day; // the day it was dealt
    int status = 0;
    QString refund;       // the refund state text, empty for none
    Money sale;           // 金额-含运费
    QString journalState; // of the order's latest journal row; empty for none
    std::optional<Money> purchaseAmount;
};

// The sold orders dealt from `first` to `last` (both included) of one sell account, or of all for
// an empty `sellerNick`; one row per order number. Raises AppError.
[[nodiscard]] QList<ProfitOrder> ReadProfitOrders(Store &store, const QDate &first,
                                                  const QDate &last, const QString &sellerNick);
