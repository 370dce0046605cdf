#pragma once

#include "store/journalstate.h"
#include "store/money.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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
    QString operatorName; // the program that wrote it, see Store::operatorName
    // The bought order the shipment passes on (see findPurchase); empty when unknown.
    QString purchaseOrder;
    QString purchaseNick;
    std::optional<Money> purchaseAmount;
};

// The reader and writer of the shipment journal, TB_Ship_Journal: every value bound, each
// statement compiled once. What the rows mean is ShipmentJournal's business. Every failure
// raises AppError.
class JournalTable
{
public:
    explicit JournalTable(Store &store);
    ~JournalTable();
    JournalTable(const JournalTable &) = delete;
    JournalTable &operator=(const JournalTable &) = delete;

    // A new row of this program posted now, settled now unless `state` is "posting"; its uniqid.
    qint64 insert(const JournalEntry &entry, const QString &state, const QString &reason);
    // The row's outcome, settled now.
    void settle(qint64 id, const QString &state, const QString &reason);

    // The bought order that holds the waybill, written as `typed` or as posted, into `entry`:
    // its number, account and amount (金额-含运费). Nothing unless exactly one bought order
    // holds it.
    void findPurchase(JournalEntry &entry, const QString &typed);
    // The store's clock, "yyyy-mm-dd hh:nn:ss": every program sharing the store reads the same.
    [[nodiscard]] QString now();
    // The order's rows other than failures and refused posts (the refund), oldest first.
    [[nodiscard]] QList<JournalEntry> standingOfOrder(const QString &orderNumber);
    // The open rows of one sell account (posts without an outcome, shipments elsewhere not yet
    // checked), oldest first.
    [[nodiscard]] QList<JournalEntry> unsettledOfSeller(const QString &sellerNick);
    // The open rows of one order, oldest first.
    [[nodiscard]] QList<JournalEntry> unsettledOfOrder(const QString &orderNumber);
    // Newest first; a non-empty `key` keeps the rows whose order number, waybill, company or
    // account contains it as plain text.
    [[nodiscard]] QList<JournalEntry> search(const QString &key);
    // Waybill -> the orders with a confirmed shipment with it, sorted; `perLookup` waybills to a
    // statement.
    [[nodiscard]] QHash<QString, QStringList> confirmedWaybills(const QStringList &waybills,
                                                                int perLookup);

private:
    [[nodiscard]] QList<JournalEntry> read(const QString &sql, const QStringList &values);

    Store &m_store;
    std::unique_ptr<StoreQuery> m_insert;
    std::unique_ptr<StoreQuery> m_settle;
    std::unique_ptr<StoreQuery> m_read;
};
