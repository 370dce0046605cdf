// Measures the reading of parcel tracks: N tracks (200 unless --tracks says otherwise) of shipped
// purchases read from the in-process marketplace simulator through the real browser engine and
// kept in a store file, half of them in GBK, with one to four scans each. Read once unpaced (the
// work of a track), then paced as the program reads them, one request a second; reported as the
// time per track beyond the pause; goal: under 50 ms. The marketplace forbids keeping its answers
// ("Cache-Control: no-store"); the simulator counts the requests of the unpaced read against the
// tracks read: goal one request a track. Exits with 1 when a goal is missed.

#include "base/debugtrace.h"
#include "base/progresspanel.h"
#include "browser/browserprofile.h"
#include "browser/webbrowser.h"
#include "download/trackwalk.h"
#include "marketsimulator.h"
#include "store/buildsettings.h"
#include "store/store.h"
#include "textutil/keymaterial.h"
#include "trackarea.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
constexpr double perTrackGoalMs = 50.0;

MarketData shippedPurchases(int count, QList<Parcel> &parcels)
{
    MarketData data;
    data.accounts = {{u"buyer01"_s, u"secret-1"_s, u"buyer01"_s, SimAccount::Kind::Buy, false}};
    const QDateTime deal(QDate(2024, 3, 1), QTime(9, 0));
    for (int i = 0; i < count; ++i) {
        SimOrder order;
        order.bizOrderId = QString::number(700000 + i);
        order.buyerNick = u"buyer01"_s;
        order.sellerNick = u"供货商A"_s;
        order.status = 1;
        order.dealTime = deal.addSecs(60 * i);
        order.logisticsCompany = u"圆通速递"_s;
        order.logisticsId = u"YT" + order.bizOrderId;
        data.orders.append(order);
        parcels.append({order.bizOrderId, order.logisticsCompany, order.logisticsId});
    }
    return data;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype countAt = arguments.indexOf(u"--tracks"_s);
    const int count = std::max(countAt > 0 ? arguments.value(countAt + 1).toInt() : 200, 1);

    MarketSimulator simulator;
    if (simulator.listen() == 0)
        qFatal("the simulator cannot listen");
    QList<Parcel> parcels;
    simulator.marketplace().setInitialData(shippedPurchases(count, parcels));
    simulator.marketplace().setNoStore(true);
    const QStringList places{u"【杭州】快递员已揽件"_s, u"到达【杭州转运中心】"_s,
                             u"离开【杭州转运中心】发往【上海】"_s, u"【上海】派件中"_s};
    for (int i = 0; i < count; ++i) {
        SimTrack track;
        track.expressName = u"圆通速递"_s;
        track.charset = i % 2 ? u"GBK"_s : u"UTF-8"_s;
        for (int scan = 0; scan <= i % places.size(); ++scan)
            track.scans.append(
                {u"2024-03-02 %1:00:00"_s.arg(8 + scan, 2, 10, QChar(u'0')), places.at(scan)});
        simulator.marketplace().tracks().setTrack(parcels.at(i).orderNumber, track);
    }

    QTemporaryDir folder;
    const BuildSettings settings = BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    const std::unique_ptr<Store> store =
        Store::open(folder.path() + u'/', KeyMaterial(settings.keyParts));
    DebugTrace trace;
    ProgressPanel panel;
    BrowserProfile profile(BrowserOptions{.loopbackOnly = true});
    WebBrowser browser(profile, panel, trace, u"_WebBrowserGet"_s);
    browser.Navigate2(simulator.origin() + u"/member/login.jhtml"_s,
                      "TPL_username=buyer01&TPL_password=secret-1");
    browser.WaitForDocument();

    TrackWalk walk(browser, *store, panel, simulator.origin());
    const auto timedWalk = [&](int pauseMs) {
        walk.setPauseMs(pauseMs);
        QElapsedTimer clock;
        clock.start();
        const TrackWalk::Outcome outcome = walk.readAll(parcels, u"物流"_s);
        if (!outcome.finished() || outcome.tracks.size() != count)
            qFatal("the walk stopped: %s", qPrintable(TrackWalk::stoppedText(outcome)));
        return std::pair{double(clock.elapsed()), outcome};
    };
    // The work of a track alone, then a run paced as the program paces it.
    const int requestsBefore = int(simulator.marketplace().requests().size());
    const double workMs = timedWalk(0).first / count;
    const int trackRequests = int(simulator.marketplace().requests().size()) - requestsBefore;
    const double requestsPerTrack = double(trackRequests) / count;
    const auto [pacedMs, outcome] = timedWalk(TrackWalk::defaultPauseMs);
    const double perTrack = (pacedMs - double(count - 1) * TrackWalk::defaultPauseMs) / count;
    const bool met = perTrack < perTrackGoalMs && requestsPerTrack <= 1.0;
    out << "Reading " << count << " parcel tracks from the simulator (half GBK; "
        << TrackWalk::stateCounts(outcome.tracks) << ")\n"
        << QString::asprintf("  unpaced: %6.1f ms per track (fetch, parse, store)\n", workMs)
        << QString::asprintf("  requests: %d for %d tracks, %4.2f a track (goal: 1)\n",
                             trackRequests, count, requestsPerTrack)
        << QString::asprintf("  paced at one request a %d ms: %8.0f ms, %6.1f ms per track beyond "
                             "the pause (goal < %.0f ms, ratio %.2f of the goal) -> %s\n",
                             TrackWalk::defaultPauseMs, pacedMs, perTrack, perTrackGoalMs,
                             perTrack / perTrackGoalMs, met ? "met" : "MISSED");
    out.flush();
    return met ? 0 : 1;
}
