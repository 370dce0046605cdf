#pragma once

#include "base/prompts.h"
#include "download/parceltrack.h"
#include "store/parceltracks.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class ProgressPanel;
class Store;
class WebBrowser;

// Reads the tracks of parcels one after another in a browser whose session is the orders'
// owner's (the buyer's for purchases, the seller's for sales), paced like the detail pages of a
// download: one request a pause, the pause counted from the request before. It keeps each track
// in the store as soon as it is read. It stops
// at a cancel, at the login page (the session expired) and at an answer it cannot read; what was
// read before stays stored, whole.
class TrackWalk
{
public:
    using Clock = std::function<QDateTime()>;

    // `clock` gives the read time kept with each track; the system clock when empty.
    TrackWalk(WebBrowser &browser, Store &store, ProgressPanel &panel, QString tradeHost,
              Clock clock = {});

    // The least time between two requests, as the pause before a detail page.
    static constexpr int defaultPauseMs = 1000;
    void setPauseMs(int milliseconds) { m_pauseMs = milliseconds; }

    struct Outcome
    {
        int total = 0;
        QList<ParcelTrack> tracks; // read and stored, in walk order
        bool cancelled = false;
        bool sessionExpired = false;
        QString failure; // the order and why its track could not be read

        [[nodiscard]] bool finished() const
        {
            return !cancelled && !sessionExpired && failure.isEmpty();
        }
    };

    // Reads `parcels`, the panel's caption naming `what` ("物流") and the position. Store failures
    // raise AppError.
    [[nodiscard]] Outcome readAll(const QList<Parcel> &parcels, const QString &what);
    // One parcel's track as the trade host answers it now.
    [[nodiscard]] TrackReading read(const QString &orderNumber);

    // The line that says why a walk stopped and how far it got; empty for a finished walk.
    [[nodiscard]] static QString stoppedText(const Outcome &outcome);
    // How many tracks of each state: "未揽收 1, 运输中 2".
    [[nodiscard]] static QString stateCounts(const QList<ParcelTrack> &tracks);

private:
    WebBrowser &m_browser;
    Store &m_store;
    ProgressPanel &m_panel;
    QString m_tradeHost;
    Clock m_clock;
    int m_pauseMs = defaultPauseMs;
};

// The tracks of an account's shipped purchases that are not delivered yet, after a bought
// download and by "刷新物流". Shows the panel over the bought pane, counts as a run under way, and
// says in one line why it stopped early; how the last refresh ended is its outcome.
class BoughtTrackRefresh
{
public:
    BoughtTrackRefresh(TrackWalk &walk, Store &store, ProgressPanel &panel, Prompts &prompts);

    enum class Result { Busy, NothingToRead, Finished, Stopped };
    // `quiet`: a finished refresh says nothing (after a download, which said its own word).
    Result run(const QString &accountShort, bool quiet);

    [[nodiscard]] const RunOutcome &outcome() const { return m_outcome; }

private:
    Result finish(Result result, RunOutcome::Ending ending, Notice notice = {});

    TrackWalk &m_walk;
    Store &m_store;
    ProgressPanel &m_panel;
    Prompts &m_prompts;
    RunOutcome m_outcome;
};
