#include "download/trackwalk.h"

#include "base/progresspanel.h"
#include "browser/webbrowser.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

TrackWalk::TrackWalk(WebBrowser &browser, Store &store, ProgressPanel &panel, QString tradeHost,
                     Clock clock)
    : m_browser(browser)
    , m_store(store)
    , m_panel(panel)
    , m_tradeHost(std::move(tradeHost))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{}

TrackReading TrackWalk::read(const QString &orderNumber)
{
    TrackReading unread;
    const DocumentSource answer = m_browser.Fetch(TrackUrl(m_tradeHost, orderNumber));
    if (m_panel.cancelRequested())
        return unread;
    if (!answer.isRead()) {
        unread.problem = u"无法读取回答 (%1)"_s.arg(answer.error);
        return unread;
    }
    return ReadTrackAnswer(answer.bytes, answer.contentType);
}

TrackWalk::Outcome TrackWalk::readAll(const QList<Parcel> &parcels, const QString &what)
{
    Outcome outcome;
    outcome.total = int(parcels.size());
    ParcelTrackTable table(m_store);
    QElapsedTimer sinceLastRead;
    for (const Parcel &parcel : parcels) {
        const int position = int(outcome.tracks.size());
        m_panel.setCaption(
            u"正在读取%1...(%2/%3)"_s.arg(what).arg(position + 1).arg(outcome.total));
        // The pause is counted from the last request: reading and storing a track take part of it.
        if (const qint64 rest = sinceLastRead.isValid() ? m_pauseMs - sinceLastRead.elapsed() : 0;
            rest > 0)
            DelayWithMessages(int(rest));
        if (m_panel.cancelRequested()) {
            outcome.cancelled = true;
            break;
        }
        sinceLastRead.start();
        const TrackReading reading = read(parcel.orderNumber);
        if (m_panel.cancelRequested()) {
            outcome.cancelled = true;
            break;
        }
        if (reading.outcome == TrackReading::Outcome::SessionExpired) {
            outcome.sessionExpired = true;
            break;
        }
        if (reading.outcome == TrackReading::Outcome::Failed) {
            outcome.failure = u"订单 %1: %2"_s.arg(parcel.orderNumber, reading.problem);
            break;
        }
        const ParcelTrack track = SummarizeTrack(parcel, reading, m_clock());
        table.write(track);
        outcome.tracks.append(track);
    }
    return outcome;
}

QString TrackWalk::stoppedText(const Outcome &outcome)
{
    if (outcome.finished())
        return {};
    const QString progress =
        u" (已读取 %1/%2, 已读取的已保存)"_s.arg(outcome.tracks.size()).arg(outcome.total);
    if (outcome.sessionExpired)
        return u"物流读取已停止: 淘宝会话超时，请重新登录."_s + progress;
    if (!outcome.failure.isEmpty())
        return u"物流读取已停止: "_s + outcome.failure + progress;
    return u"物流读取已取消."_s + progress;
}

QString TrackWalk::stateCounts(const QList<ParcelTrack> &tracks)
{
    QStringList counts;
    for (const QString &state :
         {TrackState::notPickedUp(), TrackState::pickedUp(), TrackState::inTransit(),
          TrackState::problem(), TrackState::delivered()}) {
        const auto count =
            std::count_if(tracks.begin(), tracks.end(),
                          [&state](const ParcelTrack &t) { return t.state == state; });
        if (count > 0)
            counts.append(state + u' ' + QString::number(count));
    }
    return counts.join(u", "_s);
}

BoughtTrackRefresh::BoughtTrackRefresh(TrackWalk &walk, Store &store, ProgressPanel &panel,
                                       Prompts &prompts)
    : m_walk(walk)
    , m_store(store)
    , m_panel(panel)
    , m_prompts(prompts)
{}

BoughtTrackRefresh::Result BoughtTrackRefresh::finish(Result result, RunOutcome::Ending ending,
                                                      Notice notice)
{
    m_outcome = m_prompts.report({ending, std::move(notice)});
    return result;
}

BoughtTrackRefresh::Result BoughtTrackRefresh::run(const QString &accountShort, bool quiet)
{
    if (m_panel.isBusy())
        return Result::Busy;
    m_panel.clearCancelRequested();
    m_panel.setRunUnderWay(u"track refresh"_s, true);
    const auto done = qScopeGuard([this] {
        m_panel.setRunUnderWay(u"track refresh"_s, false);
        m_panel.hide();
    });
    TrackWalk::Outcome outcome;
    try {
        const QList<Parcel> parcels =
            ParcelTrackTable(m_store).boughtParcelsToRead(accountShort, IsFinalTrack);
        if (parcels.isEmpty()) {
            return finish(Result::NothingToRead, RunOutcome::Ending::NotStarted,
                          quiet ? Notice()
                                : Notice::information(u"没有需要读取物流的已发货采购订单."_s));
        }
        m_panel.ShowProcessPanel(Side::Bought);
        m_panel.show();
        outcome = m_walk.readAll(parcels, u"采购订单物流"_s);
    } catch (const AppError &error) {
        return finish(Result::Stopped, RunOutcome::Ending::Failed, Notice::error(error.message()));
    }
    m_panel.hide();
    if (!outcome.finished()) {
        if (outcome.cancelled)
            return finish(Result::Stopped, RunOutcome::Ending::Cancelled,
                          Notice::information(TrackWalk::stoppedText(outcome)));
        return finish(Result::Stopped, RunOutcome::Ending::Failed,
                      Notice::error(TrackWalk::stoppedText(outcome)));
    }
    return finish(Result::Finished, RunOutcome::Ending::Done,
                  quiet ? Notice()
                        : Notice::information(u"物流读取完成: 共 %1 个 (%2)."_s.arg(outcome.total)
                                                  .arg(TrackWalk::stateCounts(outcome.tracks))));
}
