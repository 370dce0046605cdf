#include "base/debugtrace.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "browser/browserprofile.h"
#include "browser/webbrowser.h"
#include "download/trackwalk.h"
#include "store/parceltracks.h"
#include "store/store.h"
#include "support/recordedprompts.h"
#include "support/simulator.h"
#include "support/teststore.h"
#include "trackarea.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
SimOrder purchase(const QString &id, int status)
{
    SimOrder order = ShippedSimOrder(id, u"buyer01"_s, u"供货商A"_s);
    order.status = status;
    return order;
}

MarketData trackData()
{
    MarketData data;
    data.accounts = {{u"buyer01"_s, u"secret-1"_s, u"buyer01"_s, SimAccount::Kind::Buy, false},
                     {u"seller01"_s, u"secret-3"_s, u"seller01"_s, SimAccount::Kind::Sell, false}};
    data.orders = {purchase(u"701"_s, 1), purchase(u"702"_s, 1),
                   purchase(u"703"_s, 1), purchase(u"704"_s, 2),
                   purchase(u"705"_s, 1), ShippedSimOrder(u"801"_s, u"顾客"_s, u"seller01"_s)};
    return data;
}

SimTrack track(const QStringList &places, const QString &charset = u"UTF-8"_s)
{
    SimTrack track;
    track.expressName = u"圆通速递"_s;
    track.charset = charset;
    int hour = 8;
    for (const QString &place : places)
        track.scans.append({u"2024-03-06 %1:00:00"_s.arg(hour++, 2, 10, QChar(u'0')), place});
    return track;
}
} // namespace

Q_DECLARE_METATYPE(SimTrack)

// Reading parcel tracks end to end: the real engine, the in-process simulator, a real store file.
class TestTrackWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void trackIsReadAndKept_data();
    void trackIsReadAndKept();
    void unreadableAnswerStopsTheWalk_data();
    void unreadableAnswerStopsTheWalk();
    void scanOrderAndWordsDecideTheState_data();
    void scanOrderAndWordsDecideTheState();
    void longScanTextIsStoredCut();
    void boughtRefreshReadsShippedPurchasesNotDelivered();
    void deliveredIsFinalOnlyWhenTheNewestScanSaysSo();
    void expiredSessionStopsWithOneLineAndKeepsWhatWasRead();
    void cancelStopsTheRefresh();
    void saleTrackNeedsTheSellersSession();
    void eachTrackIsAskedForOnceWhenNoneMayBeKept();

private:
    void logIn(const QString &account);
    [[nodiscard]] QStringList storedTracks();
    [[nodiscard]] int trackRequests() const;

    RecordedPrompts m_prompts;
    std::unique_ptr<MarketSimulator> m_simulator;
    ProgressPanel m_panel;
    DebugTrace m_trace;
    std::unique_ptr<BrowserProfile> m_profile;
    std::unique_ptr<WebBrowser> m_browser;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<TrackWalk> m_walk;
    QDateTime m_now;
    QList<MessageRequest> m_boxes;
};

void TestTrackWalk::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    m_simulator->marketplace().setInitialData(trackData());
    m_profile = std::make_unique<BrowserProfile>(BrowserOptions{.loopbackOnly = true});
    m_browser = std::make_unique<WebBrowser>(*m_profile, m_panel, m_trace, u"_WebBrowserGet"_s);
    m_prompts.setAnswerer([this](const MessageRequest &request) {
        m_boxes.append(request);
        return MessageBox::Ok;
    });
}

void TestTrackWalk::init()
{
    m_simulator->marketplace().reset();
    m_profile->EndBrowserSession();
    m_folder = std::make_unique<QTemporaryDir>();
    m_store = OpenFreshStore(*m_folder);
    m_now = QDateTime(QDate(2024, 3, 7), QTime(9, 30));
    m_walk = std::make_unique<TrackWalk>(*m_browser, *m_store, m_panel, m_simulator->origin(),
                                         [this] { return m_now; });
    m_walk->setPauseMs(0);
    m_panel.hide();
    m_panel.clearCancelRequested();
    m_boxes.clear();
    for (const QString &id : {u"701"_s, u"702"_s, u"703"_s, u"704"_s, u"705"_s})
        InsertOrder(*m_store, Side::Bought,
                    QVariantMap{{u"nick"_s, u"buyer01"_s},
                                {u"bizOrderId"_s, id},
                                {u"trade_status"_s, id == u"704"_s ? 2 : 1},
                                {u"logistics_company"_s, u"圆通速递"_s},
                                {u"logistics_id"_s, QString(u"YT" + id)}},
                    QDate(2024, 3, 5));
}

void TestTrackWalk::cleanup()
{
    m_walk.reset();
    m_store.reset();
    m_folder.reset();
}

void TestTrackWalk::cleanupTestCase()
{
    m_prompts.setAnswerer({});
    m_browser.reset();
    m_profile.reset();
    m_simulator.reset();
}

void TestTrackWalk::logIn(const QString &account)
{
    QVERIFY(LogInAt(*m_simulator, *m_browser, account));
}

QStringList TestTrackWalk::storedTracks()
{
    return SelectedRows(*m_store, u"select bizOrderId, logistics_id, logistics_company,"
                                  " first_scan_time, last_scan_time, last_scan_text, track_state,"
                                  " read_time from TB_Parcel_Track order by bizOrderId"_s);
}

int TestTrackWalk::trackRequests() const
{
    return RequestsFor(*m_simulator, TrackArea::trackPath);
}

void TestTrackWalk::trackIsReadAndKept_data()
{
    QTest::addColumn<SimTrack>("track");
    QTest::addColumn<QString>("stored"); // first scan|last scan|last text|state

    QTest::newRow("no scan yet") << track({}) << u"|||未揽收"_s;
    QTest::newRow("waiting for the courier")
        << track({u"商家已打单，包裹等待揽收"_s})
        << u"|2024-03-06 08:00:00|商家已打单，包裹等待揽收|未揽收"_s;
    QTest::newRow("picked up")
        << track({u"商家已打单，包裹等待揽收"_s, u"【杭州】快递员已揽件"_s})
        << u"2024-03-06 09:00:00|2024-03-06 09:00:00|【杭州】快递员已揽件|已揽收"_s;
    QTest::newRow("in transit GBK")
        << track({u"【杭州】已收件"_s, u"到达【上海转运中心】"_s}, u"GBK"_s)
        << u"2024-03-06 08:00:00|2024-03-06 09:00:00|到达【上海转运中心】|运输中"_s;
    QTest::newRow("problem")
        << track({u"已揽收"_s, u"派送异常，滞留网点"_s})
        << u"2024-03-06 08:00:00|2024-03-06 09:00:00|派送异常，滞留网点|问题件"_s;
    QTest::newRow("delivered GBK")
        << track({u"已揽收"_s, u"运输中"_s, u"已签收，签收人：本人"_s}, u"GBK"_s)
        << u"2024-03-06 08:00:00|2024-03-06 10:00:00|已签收，签收人：本人|已签收"_s;
    SimTrack missing;
    missing.missing = true;
    QTest::newRow("no track at all") << missing << u"||没有物流信息|未揽收"_s;
}

void TestTrackWalk::trackIsReadAndKept()
{
    QFETCH(SimTrack, track);
    QFETCH(QString, stored);
    m_simulator->marketplace().tracks().setTrack(u"701"_s, track);
    logIn(u"buyer01"_s);

    const TrackWalk::Outcome outcome =
        m_walk->readAll({{u"701"_s, u"圆通速递"_s, u"YT701"_s}}, u"物流"_s);
    QVERIFY(outcome.finished());
    QCOMPARE(outcome.tracks.size(), 1);
    QCOMPARE(storedTracks(),
             QStringList{u"701|YT701|圆通速递|"_s + stored + u"|2024-03-07 09:30:00"_s});
}

void TestTrackWalk::unreadableAnswerStopsTheWalk_data()
{
    QTest::addColumn<QString>("charset");
    QTest::newRow("UTF-8 cut short") << u"UTF-8"_s;
    QTest::newRow("GBK cut short") << u"GBK"_s;
}

void TestTrackWalk::unreadableAnswerStopsTheWalk()
{
    QFETCH(QString, charset);
    SimTrack cut = track({u"已揽收"_s, u"到达【上海转运中心】"_s}, charset);
    cut.cutShort = true;
    m_simulator->marketplace().tracks().setTrack(u"702"_s, cut);
    logIn(u"buyer01"_s);

    const TrackWalk::Outcome outcome = m_walk->readAll(
        {{u"701"_s, {}, u"YT701"_s}, {u"702"_s, {}, u"YT702"_s}, {u"703"_s, {}, u"YT703"_s}},
        u"物流"_s);
    QVERIFY(!outcome.finished());
    QVERIFY2(outcome.failure.startsWith(u"订单 702: 物流数据不完整"_s),
             qPrintable(outcome.failure));
    // A cut answer is no empty track: only the parcel before it is kept.
    QCOMPARE(storedTracks().size(), 1);
    QVERIFY(storedTracks().constFirst().startsWith(u"701|"_s));
    QCOMPARE(trackRequests(), 2);
}

// The marketplace's answers as couriers give them: lists oldest first, deliveries that fail.
void TestTrackWalk::scanOrderAndWordsDecideTheState_data()
{
    QTest::addColumn<bool>("oldestFirst");
    QTest::addColumn<QString>("failedDeliveryScan");
    QTest::addColumn<SimTrack>("track");
    QTest::addColumn<QString>("stored"); // first scan|last scan|last text|state

    const QString failed = u"派件失败，收件人未签收"_s;
    const SimTrack outForDelivery =
        track({u"【杭州】快递员已揽件"_s, u"到达【上海转运中心】"_s, u"【上海】派件中"_s});
    const QString failure = u"2024-03-06 08:00:00|2024-03-06 11:00:00|"_s + failed + u"|问题件"_s;
    QTest::newRow("failed delivery") << false << failed << outForDelivery << failure;
    QTest::newRow("failed delivery, oldest first") << true << failed << outForDelivery << failure;
    QTest::newRow("failed delivery, oldest first, GBK")
        << true << failed
        << track({u"【杭州】快递员已揽件"_s, u"到达【上海转运中心】"_s, u"【上海】派件中"_s},
                 u"GBK"_s)
        << failure;
    QTest::newRow("refused")
        << false << u"收件人拒收，快件退回"_s << outForDelivery
        << u"2024-03-06 08:00:00|2024-03-06 11:00:00|收件人拒收，快件退回|问题件"_s;
    QTest::newRow("problem, oldest first")
        << true << QString() << track({u"已揽收"_s, u"派送异常，滞留网点"_s})
        << u"2024-03-06 08:00:00|2024-03-06 09:00:00|派送异常，滞留网点|问题件"_s;
    QTest::newRow("delivered, oldest first")
        << true << QString()
        << track({u"已揽收"_s, u"运输中"_s, u"【上海市】快件已签收,签收人: 本人"_s})
        << u"2024-03-06 08:00:00|2024-03-06 10:00:00|【上海市】快件已签收,签收人: 本人|已签收"_s;
    QTest::newRow("at a pickup station")
        << false << QString() << track({u"已揽收"_s, u"您的快件已由驿站代收，请及时取件"_s})
        << u"2024-03-06 08:00:00|2024-03-06 09:00:00|您的快件已由驿站代收，请及时取件|运输中"_s;
    QTest::newRow("in transit, oldest first")
        << true << QString() << track({u"【杭州】已收件"_s, u"到达【上海转运中心】"_s})
        << u"2024-03-06 08:00:00|2024-03-06 09:00:00|到达【上海转运中心】|运输中"_s;
}

void TestTrackWalk::scanOrderAndWordsDecideTheState()
{
    QFETCH(bool, oldestFirst);
    QFETCH(QString, failedDeliveryScan);
    QFETCH(SimTrack, track);
    QFETCH(QString, stored);
    TrackArea &tracks = m_simulator->marketplace().tracks();
    tracks.settings().oldestFirst = oldestFirst;
    tracks.settings().failedDeliveryScan = failedDeliveryScan;
    tracks.setTrack(u"701"_s, track);
    logIn(u"buyer01"_s);

    const TrackReading reading = m_walk->read(u"701"_s);
    QCOMPARE(reading.outcome, TrackReading::Outcome::Read);
    // The answer came in the order asked for.
    QVERIFY(reading.scans.size() > 1);
    QCOMPARE(reading.scans.constFirst().time < reading.scans.constLast().time, oldestFirst);
    QVERIFY(m_walk->readAll({{u"701"_s, u"圆通速递"_s, u"YT701"_s}}, u"物流"_s).finished());
    QCOMPARE(storedTracks(),
             QStringList{u"701|YT701|圆通速递|"_s + stored + u"|2024-03-07 09:30:00"_s});
}

void TestTrackWalk::longScanTextIsStoredCut()
{
    const QString megabyte = u"【上海】派件中，"_s + QString(1 << 20, u'长');
    m_simulator->marketplace().tracks().setTrack(u"701"_s, track({u"已揽收"_s, megabyte}));
    logIn(u"buyer01"_s);

    QVERIFY(m_walk->readAll({{u"701"_s, u"圆通速递"_s, u"YT701"_s}}, u"物流"_s).finished());
    const std::optional<ParcelTrack> stored = ParcelTrackTable(*m_store).find(u"701"_s, u"YT701"_s);
    QVERIFY(stored);
    QCOMPARE(stored->lastScanText.size(), ParcelTrack::lastScanTextLength);
    QVERIFY(megabyte.startsWith(stored->lastScanText.chopped(1)));
    QCOMPARE(stored->state, u"运输中"_s);
}

void TestTrackWalk::boughtRefreshReadsShippedPurchasesNotDelivered()
{
    TrackArea &tracks = m_simulator->marketplace().tracks();
    tracks.setTrack(u"701"_s, track({u"已揽收"_s, u"已签收"_s}));
    tracks.setTrack(u"702"_s, track({}));
    tracks.setTrack(u"703"_s, track({u"已揽收"_s}, u"GBK"_s));
    logIn(u"buyer01"_s);
    BoughtTrackRefresh refresh(*m_walk, *m_store, m_panel, m_prompts);

    QCOMPARE(refresh.run(u"buyer01"_s, false), BoughtTrackRefresh::Result::Finished);
    // 704 is not shipped.
    QCOMPARE(trackRequests(), 4);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.constFirst().text, u"物流读取完成: 共 4 个 (未揽收 2, 已揽收 1, 已签收 1)."_s);
    QVERIFY(refresh.outcome().done());
    QCOMPARE(refresh.outcome().notice.text, m_boxes.constFirst().text);
    QVERIFY(!m_panel.isVisible());
    QVERIFY(!m_panel.isBusy());

    // The delivered parcel is not read again; the others are, and the newer read replaces the
    // older.
    tracks.addScan(u"702"_s, u"2024-03-07 08:00:00"_s, u"快递员已揽件"_s);
    m_now = m_now.addSecs(3600);
    QCOMPARE(refresh.run(u"buyer01"_s, true), BoughtTrackRefresh::Result::Finished);
    QCOMPARE(trackRequests(), 7);
    QCOMPARE(m_boxes.size(), 1); // a quiet refresh says nothing when it finishes
    QVERIFY(refresh.outcome().done());
    QVERIFY(refresh.outcome().notice.isEmpty());
    const QStringList stored = storedTracks();
    QCOMPARE(stored.size(), 4);
    QCOMPARE(stored.at(1),
             u"702|YT702|圆通速递|2024-03-07 08:00:00|2024-03-07 08:00:00|快递员已揽件|"
             "已揽收|2024-03-07 10:30:00"_s);
    QVERIFY(stored.at(0).contains(u"|已签收|2024-03-07 09:30:00"_s));
}

// A parcel kept as delivered is read again unless its newest scan says it was signed for: one
// whose list came oldest first, and one an older reading took for delivered on the word 签收.
void TestTrackWalk::deliveredIsFinalOnlyWhenTheNewestScanSaysSo()
{
    TrackArea &tracks = m_simulator->marketplace().tracks();
    tracks.settings().oldestFirst = true;
    tracks.setTrack(u"701"_s, track({u"已揽收"_s, u"已签收，签收人：本人"_s, u"快件已退回"_s}));
    tracks.setTrack(u"702"_s, track({u"已揽收"_s, u"派件失败，收件人未签收"_s}));
    tracks.setTrack(u"703"_s, track({u"已揽收"_s, u"【上海市】快件已签收,签收人: 本人"_s}));
    tracks.setTrack(u"705"_s, track({u"已揽收"_s, u"您的快件已由驿站代收"_s}));
    ParcelTrackTable(*m_store).write({u"702"_s, u"YT702"_s, u"圆通速递"_s, u"2024-03-06 08:00:00"_s,
                                      u"2024-03-06 09:00:00"_s, u"派件失败，收件人未签收"_s,
                                      u"已签收"_s, u"2024-03-06 12:00:00"_s});
    logIn(u"buyer01"_s);
    BoughtTrackRefresh refresh(*m_walk, *m_store, m_panel, m_prompts);

    QCOMPARE(refresh.run(u"buyer01"_s, true), BoughtTrackRefresh::Result::Finished);
    QCOMPARE(trackRequests(), 4);
    QStringList states;
    for (const QString &row : storedTracks())
        states.append(row.section(u'|', 0, 0) + u' ' + row.section(u'|', 6, 6));
    QCOMPARE(states,
             (QStringList{u"701 问题件"_s, u"702 问题件"_s, u"703 已签收"_s, u"705 运输中"_s}));

    // Only the parcel signed for is not read again.
    QCOMPARE(refresh.run(u"buyer01"_s, true), BoughtTrackRefresh::Result::Finished);
    QCOMPARE(trackRequests(), 7);
}

void TestTrackWalk::expiredSessionStopsWithOneLineAndKeepsWhatWasRead()
{
    logIn(u"buyer01"_s);
    ParcelTrackTable table(*m_store);
    // The session ends after the first track.
    m_simulator->marketplace().tracks().setTrack(u"701"_s, track({u"已揽收"_s}));
    const QList<Parcel> first{{u"701"_s, {}, u"YT701"_s}};
    QVERIFY(m_walk->readAll(first, u"物流"_s).finished());
    m_simulator->marketplace().expireAllSessions();

    BoughtTrackRefresh refresh(*m_walk, *m_store, m_panel, m_prompts);
    QCOMPARE(refresh.run(u"buyer01"_s, true), BoughtTrackRefresh::Result::Stopped);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.constFirst().icon, MessageBox::Critical);
    QCOMPARE(m_boxes.constFirst().text,
             u"物流读取已停止: 淘宝会话超时，请重新登录. (已读取 0/4, 已读取的已保存)"_s);
    QCOMPARE(storedTracks().size(), 1);
    QVERIFY(!m_panel.isBusy());
}

void TestTrackWalk::cancelStopsTheRefresh()
{
    logIn(u"buyer01"_s);
    m_walk->setPauseMs(200);
    BoughtTrackRefresh refresh(*m_walk, *m_store, m_panel, m_prompts);
    // The cancel comes during the pause before the second parcel.
    connect(&m_panel, &ProgressPanel::captionChanged, this, [this](const QString &caption) {
        if (caption.contains(u"(2/"_s))
            m_panel.cancel();
    });
    QCOMPARE(refresh.run(u"buyer01"_s, false), BoughtTrackRefresh::Result::Stopped);
    disconnect(&m_panel, &ProgressPanel::captionChanged, this, nullptr);
    QCOMPARE(trackRequests(), 1);
    QCOMPARE(storedTracks().size(), 1);
    QCOMPARE(m_boxes.constLast().text, u"物流读取已取消. (已读取 1/4, 已读取的已保存)"_s);
    QCOMPARE(refresh.outcome().ending, RunOutcome::Ending::Cancelled);
}

void TestTrackWalk::saleTrackNeedsTheSellersSession()
{
    m_simulator->marketplace().tracks().setTrack(u"801"_s, track({u"已揽收"_s}));
    logIn(u"buyer01"_s);
    QCOMPARE(m_walk->read(u"801"_s).outcome, TrackReading::Outcome::NoTrack);
    logIn(u"seller01"_s);
    const TrackReading reading = m_walk->read(u"801"_s);
    QCOMPARE(reading.outcome, TrackReading::Outcome::Read);
    QCOMPARE(reading.scans.size(), 1);
}

void TestTrackWalk::eachTrackIsAskedForOnceWhenNoneMayBeKept()
{
    TrackArea &tracks = m_simulator->marketplace().tracks();
    tracks.setTrack(u"701"_s, track({u"已揽收"_s}));
    tracks.setTrack(u"702"_s, track({u"已揽收"_s, u"到达【上海转运中心】"_s}, u"GBK"_s));
    m_simulator->marketplace().setNoStore(true);
    logIn(u"buyer01"_s);

    const TrackWalk::Outcome outcome = m_walk->readAll(
        {{u"701"_s, {}, u"YT701"_s}, {u"702"_s, {}, u"YT702"_s}, {u"703"_s, {}, u"YT703"_s}},
        u"物流"_s);
    QVERIFY(outcome.finished());
    QCOMPARE(storedTracks().size(), 3);
    QVERIFY(storedTracks().at(1).contains(u"|到达【上海转运中心】|运输中|"_s));
    const QHash<QString, int> counts = m_simulator->marketplace().requestCounts();
    for (const QString &order : {u"701"_s, u"702"_s, u"703"_s})
        QCOMPARE(
            counts.value(QString::fromLatin1(TrackArea::trackPath) + u"?bizOrderId="_s + order), 1);
    QCOMPARE(trackRequests(), 3);
}

QTEST_MAIN(TestTrackWalk)
#include "tst_trackwalk.moc"
