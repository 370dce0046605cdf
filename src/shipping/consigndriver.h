#pragma once

#include "orders/shipmentrows.h"
#include "shipping/shipmentjournal.h"
#include "store/storequery.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class DebugTrace;
class HtmlDocument;
class Prompts;
class Store;
class WebBrowser;
struct ConsignPageMarkers;

// How one shipment ended.
enum class ShipOutcome {
    Confirmed,           // the marketplace shipped it with our post; the store says so
    Failed,              // nothing was shipped; it may be tried again
    NotAwaitingShipment, // the marketplace no longer waits for it: shipped by someone else
    AlreadyShipped,      // the journal holds its shipment already; nothing was posted
    Unknown,             // posted, but the outcome could not be seen: it is not posted again
                         // until a later look at its consign page settles it
    ClaimedElsewhere,    // another program sharing the store ships it now; nothing was posted
    Refused,             // the page after the post refused the waybill: nothing was shipped, and
                         // only this order failed
    RefundRequested      // the consign page showed the buyer's refund request: nothing was posted,
                         // and only this order is held
};

struct ShipResult
{
    ShipResult() = default;
    ShipResult(ShipOutcome outcome, QString reason)
        : outcome(outcome)
        , reason(std::move(reason))
    {}

    ShipOutcome outcome = ShipOutcome::Failed;
    QString reason; // for the seller, empty on a plain confirmation
    // The marketplace answered with its login page: the sell account's session has ended, and no
    // other order can ship before the seller logs in again.
    bool sessionEnded = false;
    QString savedPage; // the file a page the driver could not read was kept in; empty for none

    [[nodiscard]] bool shipped() const { return outcome == ShipOutcome::Confirmed; }
};

// What settling the posts without an outcome left.
struct ReconcileReport
{
    QStringList unknown;       // the orders whose outcome is still unknown
    bool sessionEnded = false; // the login page came: the rest was not looked at
    QStringList savedPages;    // "订单 N: file" for each page that could not be read
};

// Ships one sold order at a time on the marketplace's consign page, in the send browser, which
// shares the sell account's login with the other browsers. Each call loads the order's consign
// page afresh.
//
// Every post goes through here, guarded by the shipment journal: the journal row is written
// (and flushed) before the confirm button is clicked, the confirmation and the sold rows are
// written in one transaction, and an order whose journal holds a shipment, or a post without an
// outcome, is never posted again. An order whose page shows the buyer's refund request is not
// posted at all.
class ConsignDriver : public QObject
{
    Q_OBJECT

public:
    // Fixed pauses that let the page's scripts open a block or finish a submission.
    static constexpr int linkPauseMs = 1000;
    static constexpr int resultPauseMs = 2000;

    // `logisticsOrigin` is the marketplace's logistics origin, "scheme://host[:port]". From now on
    // every document the send browser completes gets the confirm override.
    // A page the driver cannot read is kept in `pageFolder`'s archive (PageArchive), the data
    // folder; none is kept when it is empty. A shipment the store could not write back is told
    // through `prompts`.
    ConsignDriver(WebBrowser &sendBrowser, Store &store, DebugTrace &trace, Prompts &prompts,
                  QString logisticsOrigin, QString pageFolder = {}, QObject *parent = nullptr);

    // Ships the row's order for its sell account with the waybill as PostedWaybill gives it; the
    // journal passes the row's purchase on (when it names none, the purchase holding the
    // waybill). Every failure has its trace line and a journal row; errors of the browser's
    // document pass through.
    [[nodiscard]] ShipResult ship(const ShipmentRow &row);

    // Settles an open journal row by looking at the order's consign page. A post without an
    // outcome: Confirmed (the page shows the order shipped: the journal's shipment is written to
    // the store), Failed (the page offers to ship it: the post never took effect). A shipment
    // elsewhere that an earlier version recorded unchecked: NotAwaitingShipment (the page shows
    // it shipped) or Failed (it still waits: the sold rows are paid again). Anything else is
    // Unknown and the row stays open; the login page also ends the session.
    [[nodiscard]] ShipResult reconcile(const JournalEntry &entry);
    // Settles every open row of the sell account, but another program's post still under way,
    // until the login page comes.
    [[nodiscard]] ReconcileReport reconcileAll(const QString &sellerNick);

    [[nodiscard]] ShipmentJournal &journal() { return m_journal; }

    // Clicks the first link whose text matches `text` (trimmed, ASCII case ignored) and pauses.
    static bool clickLink(const HtmlDocument &document, const QString &text);

private:
    // Makes the page's confirmation prompts submit the order form at once instead of asking.
    void overrideConfirmPrompts();

    // Loads the order's consign page; false when the wait was ended before it completed.
    bool loadConsignPage(const QUrl &address);
    [[nodiscard]] static ConsignPageMarkers readMarkers(const HtmlDocument &document);
    ShipResult post(JournalEntry entry, const QUrl &address);
    ShipResult fail(const JournalEntry &entry, const QString &reason);
    ShipResult confirm(const JournalEntry &entry, const QString &reason = {});
    // The order's page shows it no longer waits for shipment, in the page's words `state`.
    ShipResult settleNotAwaiting(const JournalEntry &entry, const QString &state);
    ShipResult holdForRefund(const JournalEntry &entry);
    // The login page stood where the order's page was asked for.
    [[nodiscard]] static ShipResult sessionEnded(ShipOutcome outcome);
    // Keeps the page the driver could not read and says so in `result`.
    ShipResult unrecognised(ShipResult result, const JournalEntry &entry);
    [[nodiscard]] static ShipResult claimedElsewhere(const JournalEntry &holder);

    WebBrowser &m_browser;
    StoreQuery m_query;
    ShipmentJournal m_journal;
    DebugTrace &m_trace;
    Prompts &m_prompts;
    QString m_logisticsOrigin;
    QString m_pageFolder;
    bool m_posting = false; // a call is under way: the browser waits run the event loop
};
