#pragma once

#include "shipping/shipmentjournal.h"
#include "store/storequery.h"

#include <QObject>
#include <QString>
#include <QUrl>

class DebugTrace;
class HtmlDocument;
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
    ShipOutcome outcome = ShipOutcome::Failed;
    QString reason; // for the seller, empty on a plain confirmation

    [[nodiscard]] bool shipped() const { return outcome == ShipOutcome::Confirmed; }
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
    ConsignDriver(WebBrowser &sendBrowser, Store &store, DebugTrace &trace, QString logisticsOrigin,
                  QObject *parent = nullptr);

    // Ships the order of the sell account `sellerNick` with the waybill as PostedWaybill gives
    // it. Every failure has its trace line and a journal row; errors of the browser's document
    // pass through.
    [[nodiscard]] ShipResult ship(const QString &orderNumber, const QString &company,
                                  const QString &waybill, const QString &shippingMethod,
                                  const QString &sellerNick = {});

    // Settles a post without an outcome by looking at the order's consign page: Confirmed (the
    // marketplace no longer waits for it: the journal's shipment is written to the store),
    // Failed (it still waits: the post never took effect) or Unknown (the page said nothing).
    [[nodiscard]] ShipOutcome reconcile(const JournalEntry &entry);
    // Settles every post without an outcome of the sell account, but another program's post
    // still under way; returns the order numbers whose outcome is still unknown.
    [[nodiscard]] QStringList reconcileAll(const QString &sellerNick);

    [[nodiscard]] ShipmentJournal &journal() { return m_journal; }

    // Clicks the first link whose text matches `text` (trimmed, ASCII case ignored) and pauses.
    static bool clickLink(const HtmlDocument &document, const QString &text);

private:
    // Makes the page's confirmation prompts submit the order form at once instead of asking.
    void overrideConfirmPrompts();

    // Loads the order's consign page; false when the wait was ended before it completed.
    bool loadConsignPage(const QUrl &address);
    [[nodiscard]] ConsignPageMarkers readMarkers(const HtmlDocument &document) const;
    ShipResult post(JournalEntry entry, const QUrl &address);
    ShipResult fail(const JournalEntry &entry, const QString &reason);
    ShipResult confirm(const JournalEntry &entry, const QString &reason = {});
    // The page lacks what the shipment needs (the own-logistics link, a confirm button): shipped
    // elsewhere when the page shows the order no longer waits for shipment, else a failure with
    // `traceLines` written to the memo.
    ShipResult notOffered(const JournalEntry &entry, const HtmlDocument &document,
                          const QUrl &address, const QString &reason,
                          const QStringList &traceLines = {});
    ShipResult settleNotAwaiting(const JournalEntry &entry);
    ShipResult holdForRefund(const JournalEntry &entry);
    [[nodiscard]] static ShipResult claimedElsewhere(const JournalEntry &holder);

    WebBrowser &m_browser;
    StoreQuery m_query;
    ShipmentJournal m_journal;
    DebugTrace &m_trace;
    QString m_logisticsOrigin;
    bool m_posting = false; // a call is under way: the browser waits run the event loop
};
