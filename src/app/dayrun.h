#pragma once

#include "app/daysettings.h"
#include "base/prompts.h"
#include "base/side.h"
#include "shipping/batchshipping.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class OrderListModel;

// An account the day's run works with: its side, its name as the account box shows it and its
// stored (enciphered) password text.
struct DayAccount
{
    Side side = Side::Bought;
    QString name;
    QString storedPassword;
};

// One line of the day's report: a step of an account, or one order of it.
struct DayReportLine
{
    QString account; // "买号 buyer01", "卖号 seller01"; empty for the whole run
    QString step;
    QString result;
    QString order;
    QString company;
    QString waybill;
    QString note;
    qint64 milliseconds = -1; // how long the step took; -1 for a line of one order

    friend bool operator==(const DayReportLine &, const DayReportLine &) = default;
};

// What the day's run asks of the window, each step from its start to its end: the same login,
// download, refresh and batch the seller starts by hand, with the window's progress panel.
class DaySteps
{
public:
    enum class LoginEnd { SignedIn, Stopped, Cancelled };
    struct LoginResult
    {
        LoginEnd end = LoginEnd::Stopped;
        QString reason; // why it stopped, as the seller reads it
    };

    DaySteps() = default;
    virtual ~DaySteps() = default;
    DaySteps(const DaySteps &) = delete;
    DaySteps &operator=(const DaySteps &) = delete;

    // Chooses the account in its side's account box and logs in with it.
    [[nodiscard]] virtual LoginResult logIn(const DayAccount &account) = 0;
    virtual void logOut(Side side) = 0;
    // Downloads the side's orders with its pane's range and ticked states, as the pane's
    // download button does, and refreshes the list after it.
    [[nodiscard]] virtual RunOutcome download(Side side) = 0;
    [[nodiscard]] virtual RunOutcome refresh(Side side) = 0;
    [[nodiscard]] virtual OrderListModel &soldList() = 0;
    // The batch over the ticked sold rows, as "开始批量发货" starts it, until it has ended.
    [[nodiscard]] virtual RunOutcome shipTicked() = 0;
    // What the batch will do with the rows ticked now.
    [[nodiscard]] virtual QList<PlannedShipment> plannedShipments() = 0;
    // Ends the batch under way once the order being posted is settled.
    virtual void stopShipping() = 0;
    // The caption of the progress panel between the steps.
    virtual void showCaption(const QString &caption) = 0;
};

// The seller's day in one run: each buy account taking part logs in, downloads its purchases and
// logs out; the bought list is refreshed; each sell account then logs in, downloads its sales,
// has its list refreshed and ships the rows the refresh ticked by itself, and logs out. Every post
// goes through the window's one batch (BatchShippingRun), so the gates, the guard and the journal
// decide as in a batch started by hand.
//
// Begun by hand, the run asks the seller one question per sell account before its batch, with
// the held orders by reason and the preview; begun on the schedule it asks nothing and ships
// within the caps. While it runs it is the prompts of the runs it drives: it answers their
// confirmations and keeps what they would have shown in a box for its report. An account whose
// login or download did not succeed is left with its reason and the run goes on with the next;
// a cancel, more failed posts than the setting allows, or the program's closing end the run.
class DayRun final : public Prompts
{
public:
    enum class Start { ByHand, Scheduled };
    using Notifier = std::function<void(const QString &title, const QString &text)>;

    // `seller` asks the seller the question before each batch; `notify` shows the tray's notices.
    DayRun(DaySteps &steps, Prompts &seller, const Clock &clock, Notifier notify = {});

    // Does the whole day and returns how it went; does nothing (NotStarted) while a run is under
    // way.
    RunOutcome run(Start start, const std::vector<DayAccount> &accounts,
                   const DaySettings &settings);
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] Start start() const { return m_start; }

    // The seller cancelled: the step under way ends as on its own cancel, and so does the run.
    void cancel();
    // What the batch made of one post.
    void posted(const ShipmentRow &row, const ShipResult &result);

    // The last run's report, in the order it happened.
    [[nodiscard]] const QList<DayReportLine> &report() const { return m_report; }
    // The last run's outcome.
    [[nodiscard]] const RunOutcome &outcome() const { return m_outcome; }

    // The runs' prompts while the day's run drives them.
    [[nodiscard]] Answer ask(const Question &question) override;
    [[nodiscard]] QString chooseFile(const FileRequest &request) override;
    void tell(const Notice &notice) override;

    // The question before a sell account's batch: "将发货 N 单, 待核对 M 单: reason count, ...".
    [[nodiscard]] static QString confirmationText(const QString &account, int shipCount,
                                                  const QList<std::pair<QString, int>> &held);
    // The short reason of a hold, by which the question counts the held orders.
    [[nodiscard]] static QString holdReason(ShipmentHold hold);
    // The paid orders of `rows` under the warning time that cannot ship as they are (no purchase,
    // no waybill, or held), each once, in list order.
    [[nodiscard]] static QStringList ordersNearDeadline(const std::vector<OrderRow> &rows,
                                                        const ShipDeadline &deadline,
                                                        const QDateTime &now);
    // Why such an order cannot ship.
    [[nodiscard]] static QString cannotShipReason(const OrderRow &row);

    static constexpr auto capReason = "超出定时发货上限";
    static constexpr auto nearDeadlineResult = "即将超时, 需处理";

private:
    enum class Phase { Between, Download, Shipping };

    void buyAccount(const DayAccount &account);
    void sellAccount(const DayAccount &account);
    // Logs the account in; false, with its line, when it did not sign in.
    [[nodiscard]] bool logIn(const DayAccount &account);
    // Runs a download or a refresh as a step with its line; true when it did its work.
    bool downloadStep(Side side);
    bool refreshStep(Side side, const QString &stepName);
    // Unticks what the run must not ship (ticks by hand, and past the caps on the schedule),
    // notes the held rows; returns the held orders by reason, none when the list could not be
    // read whole.
    std::optional<QList<std::pair<QString, int>>> settleSoldTicks();
    void applyCaps(OrderListModel &list);
    void noteNearDeadlines();
    [[nodiscard]] Answer confirmBatch();
    [[nodiscard]] bool stopped() const;
    // Adds a line of the current account.
    void addLine(const QString &step, const QString &result, const QString &note = {},
                 qint64 milliseconds = -1);
    void addOrderLine(const QString &step, const QString &result, const QString &order,
                      const QString &company, const QString &waybill, const QString &note);
    // The notices the step told that its outcome does not repeat, as lines of the step.
    void addToldLines(const QString &step, const RunOutcome &outcome);
    [[nodiscard]] RunOutcome finish(qint64 milliseconds);

    DaySteps &m_steps;
    Prompts &m_seller;
    const Clock &m_clock;
    Notifier m_notify;

    Start m_start = Start::ByHand;
    DaySettings m_settings;
    bool m_running = false;
    bool m_cancelled = false;
    QString m_stopReason; // why the run ended early (other than a cancel)
    Phase m_phase = Phase::Between;
    QString m_account;       // the account of the lines being added
    QString m_accountName;   // its name, for the question
    bool m_declined = false; // the seller answered the question with no
    QList<std::pair<QString, int>> m_held;
    QList<Notice> m_told; // during the step under way
    QList<DayReportLine> m_report;
    RunOutcome m_outcome;
    int m_shipped = 0;
    int m_failed = 0;
    int m_skippedAccounts = 0;
    QSet<QString> m_heldOrders;
    QSet<QString> m_nearOrders;
};
