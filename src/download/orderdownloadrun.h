#pragma once

#include "base/prompts.h"
#include "base/side.h"
#include "download/detailprocessor.h"
#include "download/downloadplan.h"
#include "download/listquery.h"
#include "download/listscanner.h"
#include "orders/tradestatus.h"
#include "store/storequery.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class AppError;
class DebugTrace;
class HtmlDocument;
class ProgressPanel;
class QTimer;
class Store;
class WebBrowser;
struct BuildSettings;
struct LoginContext;

// The filter of the pane a run downloads for, as the operator left it.
struct DownloadPaneInput
{
    QDate begin; // invalid when the field holds no date
    QDate end;
    QString beginText; // as the fields show them, for the confirmation
    QString endText;
    StatusBoxes boxes{};
    QString accountText; // the pane's account box
    // Read every order's detail page again, instead of only those that can tell something new.
    bool fullDownload = false;
};

// A download run: fetches every order of one side in a date range and the checked trade states
// into the store. It collects the detail links list page by page in the list browser, each with
// the order's number and state as the list shows them. It then fetches, one per tick of the
// window's one-shot timer in the detail browser, the detail pages of the orders whose stored row
// is missing or not current (every order's in a full download), and keeps each order it reads.
// Only when the last page has been read does it replace the account's rows of the range and the
// ticked states with the orders read and the stored rows kept, in one transaction: the orders the
// list no longer shows in those states go, rows of other states and imported rows stay. A run that
// ends early (cancelled, failed, the program closed) leaves the stored range as it was and says how
// far it got. Each page is checked against the bytes the server sent for it: a page cut short,
// empty, or neither an order page nor the login page ends the walk with one message naming the
// order. The login page instead of an order page means the marketplace logged the process out: the
// run asks for a fresh login with the account it started with, once per page, and the login's
// success starts the timer again, so the walk goes on with the same page. One run at a time: a
// start is refused while the run's list walk or one of its ticks is under way, and a run keeps the
// side it was started for. It asks and tells the seller through its prompts; how a run ended is
// its outcome, also given by `ended`.
class OrderDownloadRun : public QObject
{
    Q_OBJECT

public:
    // Starts the fresh login of the current account (the session cookies already dropped).
    using LoginRestarter = std::function<void()>;
    // Reloads the list of a side once a run has stored all its orders.
    using ListRefresher = std::function<void(Side side)>;

    OrderDownloadRun(WebBrowser &listBrowser, WebBrowser &detailBrowser, Store &store,
                     ProgressPanel &panel, DebugTrace &trace, Prompts &prompts, LoginContext &login,
                     const BuildSettings &settings, QTimer &timer, LoginRestarter restartLogin,
                     ListRefresher refreshList, QObject *parent = nullptr);

    enum class StartResult {
        Busy,             // the progress panel shows, or a tick is under way: nothing happened
        MissingBeginDate, // warned; the window puts the focus on the field
        MissingEndDate,
        NoStatusChecked, // warned; the window puts the focus on the first status box
        Declined,        // the operator answered No
        ListFailed,      // a list page did not complete, or the stored range could not be read
        Cancelled,       // cancelled while collecting: the store is untouched
        NothingFound,    // warned, the panel hidden
        Walking,         // the timer runs the detail walk
        Finished,        // no detail page needed reading: the range was replaced at once
    };

    // Starts a run for `side` with the pane's filter.
    StartResult start(Side side, const DownloadPaneInput &pane);

    // One tick of the detail walk, run with the timer already stopped.
    void readNextDetailPage();

    // Asks for the list pages of the run's filter until the last one, collecting the detail links.
    // False when a page did not complete; true otherwise, also after a cancel or an error page.
    [[nodiscard]] bool walkListPages(Side side);
    // Scans the list page the list browser shows. False for a missing document or an error page
    // (reported here).
    [[nodiscard]] bool scanListPage(WebBrowser &browser, Side side);

    [[nodiscard]] const DownloadRunState &state() const { return m_state; }
    // How the last run ended, or a start that did not start: Done once the range is stored.
    [[nodiscard]] const RunOutcome &outcome() const { return m_outcome; }
    // The run's list walk or one of its ticks is running (waiting for a page or pausing).
    [[nodiscard]] bool isUnderWay() const { return m_underWay; }
    // Orders read by the walk so far and not stored yet.
    [[nodiscard]] int ordersRead() const { return int(m_readOrders.size()); }
    // Listed orders whose stored row the run keeps without reading their detail page.
    // Kept rows whose refund state alone changed are no skipped orders: their state is written.
    [[nodiscard]] int ordersSkipped() const { return int(m_keptRows.size()) - m_refundChanges; }

    // The confirmation question of a start.
    [[nodiscard]] static QString confirmationText(const DownloadPaneInput &pane,
                                                  const QStringList &statusTexts);

    // The pause before each detail page is read, giving the page's scripts time to settle.
    static constexpr int detailPauseMs = 1000;

    // What a run that ended early says: what went wrong (empty for a cancel or a closing
    // program), how far it got, and that the store is as it was.
    [[nodiscard]] static QString endedEarlyText(int ordersRead, int totalToFetch,
                                                const QString &failure = {});
    // The walk's caption before page `position` of `totalToFetch` is read, with the number of
    // orders skipped as unchanged.
    [[nodiscard]] static QString walkCaption(int position, int totalToFetch, int skipped);

signals:
    // A run ended (also a start that did not start), after the seller was told.
    void ended(const RunOutcome &outcome);

private:
    // The account and side a run works for, as they were when it started.
    struct RunOwner
    {
        Side side = Side::Bought;
        QString accountShort; // the owner of the range's rows
        QString loginAccountName;
        QString loginStoredPassword;
    };

    // Replaces the account's rows of the range and states with the orders read and the rows kept,
    // in one transaction. False, with the store untouched, when a statement fails (reported here).
    [[nodiscard]] bool storeReadOrders();
    // The stored rows the orders read and the rows kept replace.
    [[nodiscard]] RangeReplacement planReplacement();
    [[nodiscard]] OrderRange range() const;
    // Reports a failed statement: its notice, the statement in the trace, the panel hidden.
    void reportStoreFailure(const AppError &error);
    // Tells the seller how the run ended, keeps it as the outcome and says so.
    void finish(RunOutcome::Ending ending, Notice notice = {});
    void walkFinished();
    // Ends a walk before its last page: nothing is stored; says what went wrong, if anything, and
    // how far it got.
    void endWalkEarly(const QString &failure = {});
    // Ends the walk at the page of `detailUrl`, which cannot be believed: one message that names
    // the order and the problem.
    void failWalk(const QString &detailUrl, const QString &problem);
    // Checks the list page the list browser shows against the bytes the server sent. False, with
    // the list marked cut short and reported, when the page cannot be believed.
    [[nodiscard]] bool listPageIsWhole(int pageNumber);
    // The detail page of `detailUrl` came as the login page: logs in again, once per page; a
    // second time ends the walk.
    void logInAgainFor(const QString &detailUrl);
    // Checks the page against the bytes the server sent; reads it from the bytes instead when the
    // browser read them in another charset. The problem when the page cannot be believed.
    [[nodiscard]] QString checkAgainstSource(const HtmlDocument &document, QString &pageText);
    // The order number the list gave with a detail link, or the link itself.
    [[nodiscard]] QString orderNumberOf(const QString &detailUrl) const;
    void onCancelled();
    // While the list walk or a tick runs, no other long operation may start, also after a cancel
    // has hidden the panel.
    void setUnderWay(bool underWay);
    [[nodiscard]] bool cancelRequested() const;

    WebBrowser &m_listBrowser;
    WebBrowser &m_detailBrowser;
    Store &m_store;
    StoreQuery m_query; // the run's statements: the range delete and the inserts
    ProgressPanel &m_panel;
    DebugTrace &m_trace;
    Prompts &m_prompts;
    LoginContext &m_login;
    const BuildSettings &m_settings;
    QTimer &m_timer;
    LoginRestarter m_restartLogin;
    ListRefresher m_refreshList;
    DetailPageProcessor m_processor;

    DownloadRunState m_state;
    RunOutcome m_outcome;
    ListFilter m_filter;
    RunOwner m_owner;
    std::vector<OrderRowValues> m_readOrders;
    QList<qint64> m_keptRows;  // stored rows of the range that stay as they are
    int m_refundChanges = 0;   // of them, rows whose refund state changed
    QString m_loginRetriedFor; // the detail page that brought a login; one login per page
    bool m_walking = false;    // between the links found and the walk's end
    bool m_underWay = false;   // the list walk or a tick is running
};
