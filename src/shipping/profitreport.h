#pragma once

#include "store/money.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Store;

// What a span of days (one day, or the whole range) sold and earned.
struct ProfitFigures
{
    QDate day; // invalid for the whole range
    int sold = 0;
    int shipped = 0;
    int waiting = 0;         // paid, not shipped, not refunded
    QMap<QString, int> held; // of the waiting: reason -> orders held back from shipping
    int refunds = 0;         // refunded, before or after shipping
    int unknownPurchase = 0; // shipped without a known purchase: left out of the sums
    Money revenue;
    Money cost;

    [[nodiscard]] Money profit() const { return revenue - cost; }
    // Profit in percent of the revenue, two decimals ("12.50"); empty without revenue.
    [[nodiscard]] QString marginText() const;
    [[nodiscard]] int heldTotal() const;
};

// A shipped order whose purchase the journal does not know.
struct UnknownPurchase
{
    QDate day;
    QString orderNumber;
    QString sellerNick;
    Money sale;
};

// What the shop earned over a range of days, by the day the orders were dealt. An order earns
// when it ships: its sale (金额-含运费) less the purchase it was shipped with. An order refunded
// after shipping counts its purchase as cost and its sale as nothing; one refunded before
// shipping counts neither. A shipped order without a known purchase is listed as "采购价未知",
// never counted as pure profit.
class ProfitReport
{
public:
    // The range `first` to `last` of one sell account, or of all for an empty `sellerNick`.
    // Raises AppError.
    [[nodiscard]] static ProfitReport read(Store &store, const QDate &first, const QDate &last,
                                           const QString &sellerNick);

    [[nodiscard]] const ProfitFigures &total() const { return m_total; }
    // Every day of the range, oldest first, those without orders included.
    [[nodiscard]] const QList<ProfitFigures> &days() const { return m_days; }
    [[nodiscard]] const QList<UnknownPurchase> &unknownPurchases() const { return m_unknown; }

    // The reasons the held orders are counted under.
    [[nodiscard]] static QString buyerRefundReason();
    [[nodiscard]] static QString failedPostReason();
    [[nodiscard]] static QString unknownPostReason();
    [[nodiscard]] static QString unknownPurchaseText();

    // The per-day table: a row per day, oldest first, and the total last ("合计").
    [[nodiscard]] static QStringList headers();
    [[nodiscard]] static QStringList cells(const ProfitFigures &figures);
    // The day at a glance for the status bar, from the report of one day.
    [[nodiscard]] QString glanceText() const;
    // The figures of the whole range for the seller.
    [[nodiscard]] QString summaryText() const;

private:
    ProfitFigures m_total;
    QList<ProfitFigures> m_days;
    QList<UnknownPurchase> m_unknown;
};
