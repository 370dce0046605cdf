#pragma once

#include "base/prompts.h"
#include "orders/shipmentrows.h"
#include "shipping/consigndriver.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class DebugTrace;
class ProgressPanel;
class ShipmentRows;
class Store;

// One ticked sold row as the batch will treat it.
struct PlannedShipment
{
    enum class Flag {
        None,
        HeldByHand,       // ticked by the seller although the refresh held it back
        MismatchByHand,   // the same for a waybill that does not fit its courier
        RefundByHand,     // the same for an order whose buyer asked for a refund
        SecondRowOfOrder, // the order ships with an earlier row: this one is skipped
        ShippedInJournal, // the journal holds its shipment: skipped
        UnknownInJournal, // a post of it has no outcome yet: skipped
        WaybillShipped,   // the journal holds its waybill as shipped on another order: skipped
        ClaimedElsewhere  // another program sharing the store ships it now: skipped
    };
    QString orderNumber;
    QString receiver;
    QString kind; // as the seller reads it
    QString shippingMethod;
    QString company;
    QString waybill; // as it is posted (PostedWaybill)
    Flag flag = Flag::None;
    QString note;
    QString holdReason; // of a row ticked by hand: why the refresh held it back

    [[nodiscard]] bool ships() const
    {
        return flag == Flag::None || flag == Flag::HeldByHand || flag == Flag::MismatchByHand ||
               flag == Flag::RefundByHand;
    }
};

// The batch shipping run over the ticked rows of the sold list (ShipmentRows): one order per step,
// each step started by the window's one-shot timer. The rows still ticked are the orders still to
// ship, taken from the top of the list down in its current display order, so ticks changed and
// sorting done during a run decide what the next steps take.
//
// One run at a time and one step at a time: from the confirmation to its end the run is under
// way (a start is refused and the window keeps other long work out), and a batch never ships one
// order number twice. It asks and tells the seller through its prompts; how the last run ended is
// its outcome.
class BatchShippingRun
{
public:
    // What the run needs of the marketplace and the journal; only `ship` is required.
    // ConsignServices gives those of the consign driver.
    struct Services
    {
        std::function<ShipResult(const ShipmentRow &)> ship;
        // Settles the posts left without an outcome (showing the progress panel while it loads
        // pages).
        std::function<ReconcileReport()> reconcile;
        std::function<JournalVerdict(const QString &orderNumber)> verdict;
        // Waybill -> the orders the journal holds a confirmed shipment of with it.
        std::function<QHash<QString, QStringList>(const QStringList &waybills)> shippedWaybills;
        // The kind of shipment for the seller to read, from the method and company.
        std::function<QString(const QString &method, const QString &company)> kindOf;
        // Shows the list of what the batch will do.
        std::function<void(const QList<PlannedShipment> &)> preview;
    };

    BatchShippingRun(ShipmentRows &rows, ProgressPanel &panel, DebugTrace &trace, Prompts &prompts,
                     Services services);

    enum class StartResult {
        Busy,          // a run is under way, or another long operation shows the progress panel
        NothingTicked, // the seller was warned; the window puts the focus on the sold list
        Declined,      // the operator answered No; the ticks stay
        SessionEnded,  // settling the earlier posts met the login page: the seller was told
        Started        // the window starts its timer
    };

    // Unticks the rows that cannot be shipped, settles earlier posts without an outcome, asks for
    // confirmation with what the batch will do (and once more, naming them, when orders in refund
    // were ticked by hand) and clears the cancel flag.
    [[nodiscard]] StartResult start();

    // One step, run with the timer already stopped: ships the first ticked row. True when the
    // timer is to run again; false when the run is over (finished, stopped on a failure, or
    // cancelled). Errors raised by the shipper pass through, leaving the panel shown; the run
    // then ends.
    [[nodiscard]] bool step(bool ignoreErrors);

    // From the confirmation until the run is over.
    [[nodiscard]] bool isRunning() const { return m_running; }
    // How the last start that did not start, or the last run, ended: its summary when it
    // finished, the failure that stopped it, nothing said for a cancel.
    [[nodiscard]] const RunOutcome &outcome() const { return m_outcome; }

    // What the batch would do with the rows ticked now, in list order. `allRead`, when given, tells
    // whether every ticked row could be read (a failure was told).
    [[nodiscard]] QList<PlannedShipment> plan(bool *allRead = nullptr) const;

    [[nodiscard]] static QString confirmationText(int shipCount);
    [[nodiscard]] static QString confirmationDetails(const QList<PlannedShipment> &plan);
    // The second question for the orders in refund ticked by hand; empty when there are none.
    [[nodiscard]] static QString refundQuestion(const QList<PlannedShipment> &plan);
    [[nodiscard]] static QString progressText(const QString &orderNumber,
                                              const QString &shippingMethod, const QString &company,
                                              const QString &waybill);
    [[nodiscard]] static QString failureText(const QString &orderNumber);
    // The one message of a run that met the login page: the session ended.
    [[nodiscard]] static QString sessionEndedText();
    [[nodiscard]] static QString nothingTickedText();
    [[nodiscard]] static QString finishedText();

private:
    // What the batch would do with `row`; `orderPlanned` when a row before it ships its order.
    [[nodiscard]] PlannedShipment planShipment(const ShipmentRow &row,
                                               const QHash<QString, QStringList> &shipped,
                                               bool orderPlanned) const;

    struct Summary
    {
        int shipped = 0;
        QStringList elsewhere;
        QStringList alreadyShipped;
        QStringList failed;
        QStringList unknown;
        QStringList skippedSecondRows;
        QStringList claimedElsewhere;
        QStringList waybillShipped;
        QStringList refused; // "订单 N: the marketplace's sentence"
        QStringList refundRequested;
        QStringList savedPages; // "订单 N: file" for each page that could not be read
    };
    // Waybill in its normal form -> the orders the journal has shipped it on, for those of
    // `waybills` that have any.
    [[nodiscard]] QHash<QString, QStringList> shippedWaybills(const QStringList &waybills) const;
    // The other orders `shipped` names for the row's waybill, unless the seller ticked the row
    // knowing that its waybill is used elsewhere.
    [[nodiscard]] static QStringList
    waybillShippedElsewhere(const ShipmentRow &row, const QHash<QString, QStringList> &shipped);
    // What the run did, a line for each kind of outcome.
    [[nodiscard]] QString summaryLines() const;
    [[nodiscard]] QString summaryText() const;
    void setRunning(bool running);
    bool end();
    // Tells the seller how the run ended and ends it.
    bool end(RunOutcome outcome);
    StartResult notStarted(StartResult result, Notice notice = {});

    ShipmentRows &m_rows;
    ProgressPanel &m_panel;
    DebugTrace &m_trace;
    Prompts &m_prompts;
    Services m_services;
    RunOutcome m_outcome;
    bool m_running = false;
    bool m_stepUnderWay = false;
    QSet<QString> m_handledOrders; // order numbers this batch has taken a step for
    Summary m_summary;
};

// The services of the consign driver: its posts and its journal, and the kinds of shipment as
// the logistics table of `store` makes them. The window adds the settling of earlier posts and
// the preview.
[[nodiscard]] BatchShippingRun::Services ConsignServices(ConsignDriver &driver, Store &store);
