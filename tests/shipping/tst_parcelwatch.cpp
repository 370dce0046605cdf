#include "base/debugtrace.h"
#include "base/progresspanel.h"
#include "browser/browserprofile.h"
#include "browser/webbrowser.h"
#include "shipping/parcelwatch.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/simulator.h"
#include "support/teststore.h"
#include "trackarea.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(WatchState)

namespace {
const QDateTime start(QDate(2024, 3, 10), QTime(12, 0));

MarketData watchData()
{
    MarketData data;
    data.accounts = {{u"buyer01"_s, u"secret-1"_s, u"buyer01"_s, SimAccount::Kind::Buy, false},
                     {u"seller01"_s, u"secret-3"_s, u"seller01"_s, SimAccount::Kind::Sell, false}};
    for (const QString &id : {u"901"_s, u"902"_s, u"903"_s, u"904"_s, u"905"_s, u"906"_s})
        data.orders.append(ShippedSimOrder(id, u"顾客"_s + id, u"seller01"_s));
    return data;
}

QString timeText(const QDateTime &time)
{
    return time.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

SimTrack scans(const QList<std::pair<QDateTime, QString>> &list)
{
    SimTrack track;
    track.expressName = u"圆通速递"_s;
    for (const auto &[time, place] : list)
        track.scans.append({timeText(time), place});
    return track;
}

ParcelTrack storedTrack(const QString &state, const QDateTime &lastScan, const QString &text)
{
    ParcelTrack track;
    track.state = state;
    track.lastScanTime = lastScan.isValid() ? timeText(lastScan) : QString();
    track.lastScanText = text;
    return track;
}
} // namespace

// The watch after the post against the real engine, the in-process simulator and a store file,
// with a clock the tests move.
class TestParcelWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void judge_data();
    void judge();
    void readsTheSalesShippedInTheLastDays();
    void noticeWhenAnOrderTurnsAlarming();
    void pollReadsEveryHalfHourWhenAllowed();
    void deliveredParcelsAreNotReadAgain();
    void failedDeliveryIsAProblemReadAgain_data();
    void failedDeliveryIsAProblemReadAgain();

private:
    void logIn(const QString &account);
    void ship(const QString &order, const QDateTime &posted, const QString &seller = u"seller01"_s,
              const QString &state = u"confirmed"_s, const QString &waybillPrefix = u"YT"_s);
    [[nodiscard]] QStringList rowTexts() const; // "order|hours|last scan|state"
    [[nodiscard]] int trackRequests() const;

    std::unique_ptr<MarketSimulator> m_simulator;
    ProgressPanel m_panel;
    DebugTrace m_trace;
    std::unique_ptr<BrowserProfile> m_profile;
    std::unique_ptr<WebBrowser> m_browser;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<TrackWalk> m_walk;
    std::unique_ptr<ParcelWatch> m_watch;
    QDateTime m_now;
    bool m_mayRead = true;
};

void TestParcelWatch::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    m_simulator->marketplace().setInitialData(watchData());
    m_profile = std::make_unique<BrowserProfile>(BrowserOptions{.loopbackOnly = true});
    m_browser = std::make_unique<WebBrowser>(*m_profile, m_panel, m_trace, u"_WebBrowserGet"_s);
}

void TestParcelWatch::init()
{
    m_simulator->marketplace().reset();
    m_profile->EndBrowserSession();
    m_folder = std::make_unique<QTemporaryDir>();
    m_store = OpenFreshStore(*m_folder);
    m_now = start;
    m_mayRead = true;
    const auto clock = [this] { return m_now; };
    m_walk =
        std::make_unique<TrackWalk>(*m_browser, *m_store, m_panel, m_simulator->origin(), clock);
    m_walk->setPauseMs(0);
    m_watch = std::make_unique<ParcelWatch>(*m_store, *m_walk, m_panel, clock);
    m_watch->setSellAccount(u"seller01"_s);
    m_watch->setReadPermission([this] { return m_mayRead; });
    m_panel.hide();
    m_panel.clearCancelRequested();
}

void TestParcelWatch::cleanup()
{
    m_watch.reset();
    m_walk.reset();
    m_store.reset();
    m_folder.reset();
}

void TestParcelWatch::cleanupTestCase()
{
    m_browser.reset();
    m_profile.reset();
    m_simulator.reset();
}

void TestParcelWatch::logIn(const QString &account)
{
    QVERIFY(LogInAt(*m_simulator, *m_browser, account));
}

void TestParcelWatch::ship(const QString &order, const QDateTime &posted, const QString &seller,
                           const QString &state, const QString &waybillPrefix)
{
    StoreQuery query(*m_store);
    query.AddSqlLine(u"insert into TB_Ship_Journal(bizOrderId,seller_nick,logistics_company,"
                     "logistics_id,posted_time,state,settled_time) values (?,?,?,?,?,?,?)"_s);
    const QString waybill = waybillPrefix.isEmpty() ? QString() : waybillPrefix + order;
    const QStringList values{order, seller,          u"圆通速递"_s, waybill, timeText(posted),
                             state, timeText(posted)};
    for (int i = 0; i < values.size(); ++i)
        query.BindText(i + 1, values.at(i));
    query.ExecuteStatement();
}

QStringList TestParcelWatch::rowTexts() const
{
    QStringList rows;
    for (const WatchRow &row : m_watch->rows()) {
        const QStringList cells = row.cells();
        rows.append(QStringList{cells.at(0), cells.at(4), cells.at(6), cells.at(7)}.join(u'|'));
    }
    return rows;
}

int TestParcelWatch::trackRequests() const
{
    return RequestsFor(*m_simulator, TrackArea::trackPath);
}

void TestParcelWatch::judge_data()
{
    QTest::addColumn<int>("hoursSincePost");
    QTest::addColumn<QString>("trackState"); // empty: no track read
    QTest::addColumn<int>("hoursSinceLastScan");
    QTest::addColumn<QString>("scanText"); // the last scan's
    QTest::addColumn<WatchState>("expected");

    QTest::newRow("unread, just posted")
        << 0 << QString() << 0 << QString() << WatchState::AwaitingPickup;
    QTest::newRow("no scan at 23 h")
        << 23 << u"未揽收"_s << 0 << QString() << WatchState::AwaitingPickup;
    QTest::newRow("no scan at 24 h")
        << 24 << u"未揽收"_s << 0 << QString() << WatchState::PickupOverdue;
    QTest::newRow("unread at 30 h")
        << 30 << QString() << 0 << QString() << WatchState::PickupOverdue;
    QTest::newRow("picked up") << 30 << u"已揽收"_s << 5 << u"已揽收"_s << WatchState::InTransit;
    QTest::newRow("moving") << 60 << u"运输中"_s << 47 << u"到达【上海】"_s
                            << WatchState::InTransit;
    QTest::newRow("no new scan for 48 h")
        << 60 << u"运输中"_s << 48 << u"到达【上海】"_s << WatchState::Stalled;
    QTest::newRow("picked up, then nothing")
        << 60 << u"已揽收"_s << 50 << u"已揽收"_s << WatchState::Stalled;
    QTest::newRow("problem") << 10 << u"问题件"_s << 1 << u"派送异常"_s << WatchState::Problem;
    QTest::newRow("delivered long ago")
        << 200 << u"已签收"_s << 150 << u"已签收，签收人：本人"_s << WatchState::Delivered;
    // Kept by an older reading that took every 签收 for a signature.
    QTest::newRow("kept delivered, its scan a failure")
        << 30 << u"已签收"_s << 5 << u"派件失败，收件人未签收"_s << WatchState::Problem;
    QTest::newRow("kept delivered, its scan a station's")
        << 30 << u"已签收"_s << 5 << u"快件已由驿站代收，请及时签收"_s << WatchState::InTransit;
}

void TestParcelWatch::judge()
{
    QFETCH(int, hoursSincePost);
    QFETCH(QString, trackState);
    QFETCH(int, hoursSinceLastScan);
    QFETCH(QString, scanText);
    QFETCH(WatchState, expected);

    const ShippedParcel shipped{{u"1"_s, {}, u"W1"_s},
                                timeText(start.addSecs(-3600 * hoursSincePost))};
    std::optional<ParcelTrack> track;
    if (!trackState.isEmpty())
        track = storedTrack(trackState, start.addSecs(-3600 * hoursSinceLastScan), scanText);
    QCOMPARE(ParcelWatch::judge(shipped, track, start), expected);
}

void TestParcelWatch::readsTheSalesShippedInTheLastDays()
{
    TrackArea &tracks = m_simulator->marketplace().tracks();
    tracks.setTrack(u"902"_s, scans({{start.addSecs(-20 * 3600), u"【杭州】已揽收"_s}}));
    SimTrack gbk = scans({{start.addSecs(-40 * 3600), u"已揽收"_s},
                          {start.addSecs(-30 * 3600), u"派送异常，已退回"_s}});
    gbk.charset = u"GBK"_s;
    tracks.setTrack(u"903"_s, gbk);
    ship(u"901"_s, start.addSecs(-2 * 3600));
    ship(u"902"_s, start.addSecs(-30 * 3600));
    ship(u"903"_s, start.addDays(-2));
    ship(u"904"_s, start.addDays(-8));                   // older than the days watched
    ship(u"905"_s, start.addSecs(-3600), u"seller02"_s); // another shop's
    ship(u"906"_s, start.addSecs(-3600), u"seller01"_s, u"failed"_s);
    ship(u"907"_s, start.addSecs(-3600), u"seller01"_s, u"confirmed"_s, QString()); // virtual goods
    logIn(u"seller01"_s);

    QCOMPARE(m_watch->readNow(), QString());
    QCOMPARE(trackRequests(), 3);
    QCOMPARE(rowTexts(), (QStringList{u"903|48|派送异常，已退回|问题件"_s,
                                      u"902|30|【杭州】已揽收|运输中"_s, u"901|2||待揽收"_s}));
    QVERIFY(!m_panel.isBusy());

    m_watch->setDays(10);
    m_watch->reload();
    QCOMPARE(m_watch->rows().size(), 4);
}

void TestParcelWatch::noticeWhenAnOrderTurnsAlarming()
{
    ship(u"901"_s, start.addSecs(-2 * 3600));
    ship(u"902"_s, start.addSecs(-3 * 3600));
    m_simulator->marketplace().tracks().setTrack(
        u"902"_s, scans({{start.addSecs(-3600), u"快递员已揽件"_s}}));
    logIn(u"seller01"_s);
    QSignalSpy notices(m_watch.get(), &ParcelWatch::noticeRaised);
    QCOMPARE(m_watch->readNow(), QString());
    QCOMPARE(notices.size(), 0);

    // A day later 901 still has no scan; two days after its pickup 902 has no new one.
    m_now = start.addSecs(23 * 3600);
    m_watch->reload();
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).at(1).toString(), u"901 揽收超时"_s);
    m_now = start.addSecs(47 * 3600);
    m_watch->reload();
    QCOMPARE(notices.size(), 2);
    QCOMPARE(notices.at(1).at(0).toString(), u"物流跟踪: 1 个订单需要处理"_s);
    QCOMPARE(notices.at(1).at(1).toString(), u"902 停滞"_s);
    // No second notice for the same state.
    m_watch->reload();
    QCOMPARE(notices.size(), 2);
    QCOMPARE(rowTexts(), (QStringList{u"902|50|快递员已揽件|停滞"_s, u"901|49||揽收超时"_s}));
}

void TestParcelWatch::pollReadsEveryHalfHourWhenAllowed()
{
    ship(u"901"_s, start.addSecs(-3600));
    logIn(u"seller01"_s);
    QVERIFY(!m_watch->poll()); // the watch has just begun
    m_now = m_now.addSecs(30 * 60);
    m_mayRead = false;
    QVERIFY(!m_watch->poll());
    QCOMPARE(trackRequests(), 0);

    m_mayRead = true;
    QVERIFY(m_watch->poll());
    QCOMPARE(trackRequests(), 1);
    m_now = m_now.addSecs(29 * 60);
    QVERIFY(!m_watch->poll());
    m_now = m_now.addSecs(60);
    QVERIFY(m_watch->poll());
    QCOMPARE(trackRequests(), 2);

    // No read while a run is under way.
    m_now = m_now.addSecs(3600);
    m_panel.setRunUnderWay(u"download run"_s, true);
    QVERIFY(!m_watch->poll());
    m_panel.setRunUnderWay(u"download run"_s, false);

    // A timed read that meets an expired session says so in a notice.
    m_simulator->marketplace().expireAllSessions();
    QSignalSpy notices(m_watch.get(), &ParcelWatch::noticeRaised);
    QVERIFY(m_watch->poll());
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.at(0).at(1).toString().startsWith(u"物流读取已停止: 淘宝会话超时"_s));
}

void TestParcelWatch::deliveredParcelsAreNotReadAgain()
{
    m_simulator->marketplace().tracks().setTrack(
        u"901"_s,
        scans({{start.addSecs(-7200), u"已揽收"_s}, {start.addSecs(-3600), u"已签收"_s}}));
    ship(u"901"_s, start.addDays(-1));
    ship(u"902"_s, start.addDays(-1));
    logIn(u"seller01"_s);
    QCOMPARE(m_watch->readNow(), QString());
    QCOMPARE(trackRequests(), 2);
    QCOMPARE(m_watch->readNow(), QString());
    QCOMPARE(trackRequests(), 3);
    QCOMPARE(rowTexts().first(), u"901|24|已签收|已签收"_s);
}

void TestParcelWatch::failedDeliveryIsAProblemReadAgain_data()
{
    QTest::addColumn<bool>("oldestFirst");
    QTest::newRow("newest first") << false;
    QTest::newRow("oldest first") << true;
}

// A delivery that fails after the courier went out is a problem the seller is told of, and the
// parcel is read again; a parcel kept as delivered by an older reading of such a scan is too.
void TestParcelWatch::failedDeliveryIsAProblemReadAgain()
{
    QFETCH(bool, oldestFirst);
    TrackArea &tracks = m_simulator->marketplace().tracks();
    tracks.settings().oldestFirst = oldestFirst;
    tracks.settings().failedDeliveryScan = u"【上海市】派件失败，收件人未签收，将再次派送"_s;
    tracks.setTrack(u"901"_s, scans({{start.addSecs(-20 * 3600), u"【杭州】已揽收"_s},
                                     {start.addSecs(-5 * 3600), u"【上海】派件中，请注意签收"_s}}));
    tracks.setTrack(u"902"_s, scans({{start.addSecs(-20 * 3600), u"【杭州】已揽收"_s},
                                     {start.addSecs(-6 * 3600), u"【上海】派件中"_s}}));
    ship(u"901"_s, start.addSecs(-22 * 3600));
    ship(u"902"_s, start.addSecs(-22 * 3600));
    ParcelTrackTable(*m_store).write(
        {u"902"_s, u"YT902"_s, u"圆通速递"_s, timeText(start.addSecs(-20 * 3600)),
         timeText(start.addSecs(-5 * 3600)), u"派件失败，收件人未签收"_s, u"已签收"_s,
         timeText(start.addSecs(-3600))});
    QSignalSpy notices(m_watch.get(), &ParcelWatch::noticeRaised);
    m_watch->reload();
    QCOMPARE(rowTexts(),
             (QStringList{u"901|22||待揽收"_s, u"902|22|派件失败，收件人未签收|问题件"_s}));
    QCOMPARE(notices.size(), 1);

    logIn(u"seller01"_s);
    QCOMPARE(m_watch->readNow(), QString());
    QCOMPARE(trackRequests(), 2);
    const QString failed = u"【上海市】派件失败，收件人未签收，将再次派送"_s;
    QCOMPARE(rowTexts(), (QStringList{u"901|22|"_s + failed + u"|问题件"_s,
                                      u"902|22|"_s + failed + u"|问题件"_s}));
    QCOMPARE(m_watch->rows().at(0).track->firstScanTime, timeText(start.addSecs(-20 * 3600)));
    QCOMPARE(m_watch->rows().at(0).track->lastScanTime, timeText(start.addSecs(-4 * 3600)));
    QCOMPARE(notices.size(), 2);
    QCOMPARE(notices.at(1).at(1).toString(), u"901 问题件"_s);
    QCOMPARE(m_watch->readNow(), QString());
    QCOMPARE(trackRequests(), 4);
}

QTEST_MAIN(TestParcelWatch)
#include "tst_parcelwatch.moc"
