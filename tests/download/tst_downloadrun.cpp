#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "browser/browserprofile.h"
#include "browser/marketplacelogin.h"
#include "browser/webbrowser.h"
#include "download/orderdownloadrun.h"
#include "orderarea.h"
#include "store/buildsettings.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"
#include "support/simulator.h"
#include "support/teststore.h"
#include "textutil/programclosing.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(OrderDownloadRun::StartResult)

namespace {
constexpr Side bought = Side::Bought;
constexpr Side sold = Side::Sold;

SimOrder order(const QString &id, const QString &buyer, const QString &seller, int status,
               const QDateTime &deal)
{
    SimOrder order;
    order.bizOrderId = id;
    order.buyerNick = buyer;
    order.sellerNick = seller;
    order.status = status;
    order.dealTime = deal;
    order.itemTitle = u"测试宝贝"_s;
    order.realPrice = u"25.00"_s;
    order.postFee = u"5.00"_s;
    order.logisticsType = u"快递"_s;
    order.logisticsCompany = u"—"_s;
    order.logisticsId = u"—"_s;
    order.address = u"张三，13800138001，0571-88880001，浙江省 杭州市 文三路 1号，310000"_s;
    if (status == 1 || status == 5) {
        order.consignTime = deal.addSecs(3600);
        order.logisticsCompany = u"圆通速递"_s;
        order.logisticsId = u"YT" + id;
    }
    return order;
}

// buyer01's March orders, newest first: shipped (one on the mall, one archived), paid,
// completed and closed; buyer02 and seller01 have their own.
MarketData marchData()
{
    MarketData data;
    data.accounts = {{u"buyer01"_s, u"secret-1"_s, u"buyer01"_s, SimAccount::Kind::Buy, false},
                     {u"buyer02"_s, u"secret-2"_s, u"buyer02"_s, SimAccount::Kind::Buy, false},
                     {u"seller01"_s, u"secret-3"_s, u"seller01"_s, SimAccount::Kind::Sell, false}};
    const auto day = [](int d) { return QDateTime(QDate(2024, 3, d), QTime(10, 0)); };
    data.orders = {order(u"501"_s, u"buyer01"_s, u"供货商A"_s, 1, day(9)),
                   order(u"502"_s, u"buyer01"_s, u"天猫旗舰店"_s, 1, day(8)),
                   order(u"503"_s, u"buyer01"_s, u"供货商B"_s, 2, day(7)),
                   order(u"504"_s, u"buyer01"_s, u"供货商A"_s, 1, day(6)),
                   order(u"505"_s, u"buyer01"_s, u"供货商A"_s, 5, day(5)),
                   order(u"506"_s, u"buyer01"_s, u"供货商A"_s, 4, day(4)),
                   order(u"507"_s, u"buyer01"_s, u"供货商A"_s, 1, day(20)), // out of range
                   order(u"601"_s, u"buyer02"_s, u"供货商A"_s, 1, day(8)),
                   order(u"301"_s, u"O'Neil"_s, u"seller01"_s, 2, day(8)),
                   order(u"302"_s, u"顾客2"_s, u"seller01"_s, 1, day(7)),
                   order(u"303"_s, u"顾客3"_s, u"seller01"_s, 2, day(6))};
    data.orders[1].layout = SimOrder::Layout::Mall;
    data.orders[3].onArchiveHost = true;
    return data;
}

// An order of the side's account (buyer01 buying, seller01 selling) on a March day of the range.
SimOrder sideOrder(Side mode, const QString &id, int status, int day)
{
    const QString otherParty = u"对方"_s + id;
    return order(id, mode == bought ? u"buyer01"_s : otherParty,
                 mode == bought ? otherParty : u"seller01"_s, status,
                 QDateTime(QDate(2024, 3, day), QTime(9, 0)));
}

enum class SessionDuringWalk { Kept, ExpiresAndLogsInAgain, ExpiresAndLoginIsClosed };
} // namespace

Q_DECLARE_METATYPE(SessionDuringWalk)
Q_DECLARE_METATYPE(OrderArea::DetailDamage)

// The download run end to end: the real engine, the in-process marketplace simulator and a real
// store file.
class TestDownloadRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void downloadsOneStateWithItsCaptions();
    void twoStatesAskForAllAndKeepTheCheckedOnes();
    void soldOrdersArePostedForAndStored();
    void rowsOfOtherAccountsAndDaysStay();
    void rowsOfTheAccountInAnotherCaseAreReplaced();
    void paidOnlyDownloadLeavesOtherStatesAndImportedRows_data();
    void paidOnlyDownloadLeavesOtherStatesAndImportedRows();
    void cancelWhileCollectingLeavesTheTable();
    void expiredSessionMidWalkLogsInAndGoesOn();
    void closingTheLoginPanelLeavesTheRunStopped();
    void sessionMessageOnTheThirdListPage();
    void droppedConnectionShowsTheBrowserError();
    void cancelDuringThePauseStoresNothingAndRefusesAStartUntilTheTickEnds();
    void failingStoreAtTheEndLeavesTheRange();
    void runKeepsItsSideAndAccountWhenTheOtherSideLogsIn();
    void closingDuringAWaitEndsTheRunWithoutAWord();
    void missingInputsAreWarned_data();
    void missingInputsAreWarned();
    void declinedConfirmationAsksForNothing();
    void incrementalRunStoresWhatAFullRunStores_data();
    void incrementalRunStoresWhatAFullRunStores();
    void refundStatesOfTheListAreStoredWithoutDetailPages_data();
    void refundStatesOfTheListAreStoredWithoutDetailPages();
    void fullDownloadIsNamedInTheConfirmation();
    void damagedDetailPageEndsTheRunWithOneMessage_data();
    void damagedDetailPageEndsTheRunWithOneMessage();
    void pageInAnotherCharsetIsReadByItsBytes_data();
    void pageInAnotherCharsetIsReadByItsBytes();
    void listPageThatCannotBeBelievedKeepsTheOrdersNotSeen_data();
    void listPageThatCannotBeBelievedKeepsTheOrdersNotSeen();
    void valuesAreStoredAsThePageShowsThem_data();
    void valuesAreStoredAsThePageShowsThem();
    void eachPageIsAskedForOnceWhenNoneMayBeKept_data();
    void eachPageIsAskedForOnceWhenNoneMayBeKept();

private:
    void logIn(const QString &account, Side mode);
    [[nodiscard]] OrderDownloadRun::StartResult start(Side mode, StatusBoxes boxes,
                                                      bool fullDownload = false);
    // Runs the event loop until the walk has ended one way or another.
    void waitForTheWalk();
    void insertRow(Side mode, const QString &owner, const QString &id, const QString &dealtime);
    // The stored rows a run must not touch, and two of the account's range that it replaces.
    void insertOtherRows();
    [[nodiscard]] QStringList otherRows() const
    {
        return {u"other-account"_s, u"other-day"_s, u"range-1"_s, u"range-2"_s};
    }
    [[nodiscard]] QStringList storedIds(Side mode, const QString &owner = {});
    // Every row of the side's table, the 16 columns of an order as texts ("null" for a null), in
    // order number order.
    [[nodiscard]] QList<QStringList> storedRows(Side mode);
    [[nodiscard]] qint64 storedUniqid(Side mode, const QString &bizOrderId);
    // The orders whose detail page was asked for since request `from`, each once, sorted.
    [[nodiscard]] QStringList detailPagesAskedSince(qsizetype from) const;
    // The account's orders whose states, logistics and presence change between two downloads.
    void placeChangingOrders(Side mode);
    void changeOrders(Side mode);
    [[nodiscard]] QStringList boxTexts() const;
    [[nodiscard]] int requestCount(const QString &path, const QString &queryPart = {}) const;

    RecordedPrompts m_prompts;
    std::unique_ptr<MarketSimulator> m_simulator;
    BuildSettings m_settings;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Store> m_store;
    ProgressPanel m_panel;
    DebugTrace m_trace;
    LoginContext m_login;
    std::unique_ptr<BrowserProfile> m_profile;
    std::unique_ptr<WebBrowser> m_listBrowser;
    std::unique_ptr<WebBrowser> m_detailBrowser;
    std::unique_ptr<WebBrowser> m_loginBrowser;
    std::optional<KeyMaterial> m_keys;
    std::unique_ptr<MarketplaceLogin> m_marketplaceLogin;
    QTimer m_timer;
    std::unique_ptr<OrderDownloadRun> m_run;

    QList<MessageRequest> m_boxes;
    MessageBox::Button m_answer = MessageBox::Yes;
    QStringList m_captions;
    QList<Side> m_refreshed; // the refreshes the list carried out
    int m_loginsStarted = 0;
    bool m_closeLoginPanelAtRestart = false;
};

void TestDownloadRun::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    m_simulator->marketplace().setInitialData(marchData());

    m_settings = BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    const QString origin = m_simulator->origin();
    m_settings.marketplaceLoginHost = m_settings.marketplaceMemberHost = origin;
    m_settings.marketplaceTradeHost = m_settings.mallTradeHost = origin;
    m_settings.marketplaceArchiveHost = m_settings.marketplaceBuyerUnitHost = origin;
    m_settings.mallDomain = u"tmall.com"_s;

    m_profile = std::make_unique<BrowserProfile>(BrowserOptions{.loopbackOnly = true});
    m_listBrowser =
        std::make_unique<WebBrowser>(*m_profile, m_panel, m_trace, u"_WebBrowserSource"_s);
    m_detailBrowser =
        std::make_unique<WebBrowser>(*m_profile, m_panel, m_trace, u"_WebBrowserGet"_s);
    m_loginBrowser =
        std::make_unique<WebBrowser>(*m_profile, m_panel, m_trace, u"_WebBrowserLogin"_s);

    // The window's one-shot walk timer.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_run->readNextDetailPage(); });
    connect(&m_panel, &ProgressPanel::captionChanged, this,
            [this](const QString &caption) { m_captions.append(caption); });
    // The login the run restarts; its success page starts the walk timer again.
    m_keys.emplace(m_settings.keyParts);
    LoginControls controls;
    controls.bizOrderTimer = &m_timer;
    m_marketplaceLogin = std::make_unique<MarketplaceLogin>(
        m_login, m_panel, m_trace, m_prompts, *m_keys, m_settings, *m_loginBrowser, controls);
    m_prompts.setAnswerer([this](const MessageRequest &request) {
        m_boxes.append(request);
        return request.buttons.testFlag(MessageBox::Yes) ? m_answer : MessageBox::Ok;
    });
}

void TestDownloadRun::init()
{
    m_simulator->marketplace().reset();
    m_simulator->marketplace().orders().settings().pageSize = 2;
    m_profile->EndBrowserSession();
    m_folder = std::make_unique<QTemporaryDir>();
    m_store = OpenFreshStore(*m_folder);
    m_panel.hide();
    m_panel.clearCancelRequested();
    m_trace.setVisible(false);
    m_login = LoginContext();
    m_run = std::make_unique<OrderDownloadRun>(
        *m_listBrowser, *m_detailBrowser, *m_store, m_panel, m_trace, m_prompts, m_login,
        m_settings, m_timer,
        [this] {
            ++m_loginsStarted;
            m_marketplaceLogin->LoginAgainForDownload();
            if (m_closeLoginPanelAtRestart)
                m_marketplaceLogin->RzURLLabel1Click();
        },
        // The list refuses to refresh while long work is under way, as the window's lists do.
        [this](Side mode) {
            if (!m_panel.isBusy())
                m_refreshed.append(mode);
        });
    m_boxes.clear();
    m_answer = MessageBox::Yes;
    m_captions.clear();
    m_refreshed.clear();
    m_loginsStarted = 0;
    m_closeLoginPanelAtRestart = false;
}

void TestDownloadRun::cleanup()
{
    ProgramClosing::resetForTesting();
    m_timer.stop();
    m_run.reset();
    m_store.reset();
    m_folder.reset();
}

void TestDownloadRun::cleanupTestCase()
{
    m_prompts.setAnswerer({});
    m_listBrowser.reset();
    m_detailBrowser.reset();
    m_marketplaceLogin.reset();
    m_loginBrowser.reset();
    m_profile.reset();
    m_simulator.reset();
}

void TestDownloadRun::logIn(const QString &account, Side mode)
{
    const SimAccount *known = m_simulator->marketplace().data().account(account);
    m_loginBrowser->Navigate2(
        m_simulator->origin() + u"/member/login.jhtml"_s,
        u"TPL_username=%1&TPL_password=%2"_s.arg(account, known->password).toUtf8());
    m_loginBrowser->WaitForDocument();
    QVERIFY(m_loginBrowser->LocationURL().endsWith(u"/my_taobao.htm"_s));
    m_login.loginAccountName = account;
    m_login.loginStoredPassword = m_keys->StoredPasswordText(known->password, account);
    m_login.downloadMode = mode;
    if (mode == bought) {
        m_login.currentBuyAccount = account;
        m_login.currentBuyAccountShort = LoginContext::shortAccountName(account);
    } else {
        m_login.currentSellAccount = account;
        m_login.currentSellAccountShort = LoginContext::shortAccountName(account);
    }
}

OrderDownloadRun::StartResult TestDownloadRun::start(Side mode, StatusBoxes boxes,
                                                     bool fullDownload)
{
    DownloadPaneInput pane;
    pane.begin = QDate(2024, 3, 1);
    pane.end = QDate(2024, 3, 10);
    pane.beginText = u"2024-03-01"_s;
    pane.endText = u"2024-03-10"_s;
    pane.boxes = boxes;
    pane.accountText = mode == bought ? m_login.currentBuyAccount : m_login.currentSellAccount;
    pane.fullDownload = fullDownload;
    return m_run->start(mode, pane);
}

void TestDownloadRun::waitForTheWalk()
{
    // Each check runs between ticks. A walk under way has a tick armed, or the panel up while it
    // waits for a login; every end of a walk hides the panel.
    QTRY_VERIFY_WITH_TIMEOUT(!m_timer.isActive() && !m_panel.isVisible(), 120000);
}

void TestDownloadRun::insertRow(Side mode, const QString &owner, const QString &id,
                                const QString &dealtime)
{
    StoreQuery query(*m_store);
    query.AddSqlLine(
        (mode == bought ? u"Insert Into TB_Order_Source"_s : u"Insert Into TB_Order_Object"_s) +
        u"(doctype,nick,trade_status,bizOrderId,dealtime,real_price,post_fee,"
        u"seller_nick)"_s);
    query.AddSqlLine(u"select 0,'%1',1,'%2','%3',1,0,'%1'"_s.arg(owner, id, dealtime));
    query.ExecuteStatement();
}

void TestDownloadRun::insertOtherRows()
{
    insertRow(bought, u"buyer02"_s, u"other-account"_s, u"2024-03-05 08:00:00"_s);
    insertRow(bought, u"buyer01"_s, u"other-day"_s, u"2024-03-11 00:00:00"_s);
    insertRow(bought, u"buyer01"_s, u"range-1"_s, u"2024-03-02 08:00:00"_s);
    insertRow(bought, u"buyer01"_s, u"range-2"_s, u"2024-03-10 23:59:59"_s);
}

QStringList TestDownloadRun::storedIds(Side mode, const QString &owner)
{
    StoreQuery query(*m_store);
    query.AddSqlLine(
        (mode == bought ? u"select * from TB_Order_Source"_s : u"select * from TB_Order_Object"_s) +
        (owner.isEmpty()
             ? QString()
             : (mode == bought ? u" where nick='"_s : u" where seller_nick='"_s) + owner + u'\'') +
        u" order by bizOrderId"_s);
    query.OpenQuery();
    QStringList ids;
    for (; !query.AtEnd(); query.NextRow())
        ids.append(query.FieldText(u"bizOrderId"_s));
    return ids;
}

QList<QStringList> TestDownloadRun::storedRows(Side mode)
{
    StoreQuery query(*m_store);
    query.AddSqlLine(u"select doctype,nick,trade_status,bizOrderId,dealtime,real_price,post_fee,"
                     u"consign_time,logistics_type,logistics_company,logistics_id,addr,"
                     u"seller_nick,receiver_name,receiver_mobile,receiver_phone from "_s +
                     (mode == bought ? u"TB_Order_Source"_s : u"TB_Order_Object"_s) +
                     u" order by bizOrderId"_s);
    query.OpenQuery();
    QList<QStringList> rows;
    for (; !query.AtEnd(); query.NextRow()) {
        QStringList row;
        for (int column = 0; column < query.FieldCount(); ++column) {
            const FieldValue value = query.FieldAt(column);
            row.append(value.isNull() ? u"null"_s : value.text());
        }
        rows.append(row);
    }
    return rows;
}

qint64 TestDownloadRun::storedUniqid(Side mode, const QString &bizOrderId)
{
    StoreQuery query(*m_store);
    query.AddSqlLine(u"select uniqid from "_s +
                     (mode == bought ? u"TB_Order_Source"_s : u"TB_Order_Object"_s) +
                     u" where bizOrderId='"_s + bizOrderId + u'\'');
    query.OpenQuery();
    return query.AtEnd() ? 0 : query.FieldInteger(u"uniqid"_s);
}

QStringList TestDownloadRun::detailPagesAskedSince(qsizetype from) const
{
    QStringList ids;
    const QList<SimRequest> &requests = m_simulator->marketplace().requests();
    for (qsizetype index = from; index < requests.size(); ++index) {
        const SimRequest &request = requests.at(index);
        if (request.path == QLatin1StringView(OrderArea::detailPath) ||
            request.path == QLatin1StringView(OrderArea::mallDetailPath))
            ids.append(QUrlQuery(request.query).queryItemValue(u"bizOrderId"_s));
    }
    ids.sort();
    ids.removeDuplicates();
    return ids;
}

void TestDownloadRun::placeChangingOrders(Side mode)
{
    QList<SimOrder> &orders = m_simulator->marketplace().data().orders;
    orders.removeIf([mode](const SimOrder &order) {
        return (mode == bought ? order.buyerNick : order.sellerNick) ==
               (mode == bought ? u"buyer01"_s : u"seller01"_s);
    });
    orders.append({sideOrder(mode, u"801"_s, 2, 2), sideOrder(mode, u"802"_s, 1, 3),
                   sideOrder(mode, u"803"_s, 2, 4), sideOrder(mode, u"804"_s, 1, 5),
                   sideOrder(mode, u"805"_s, 2, 6), sideOrder(mode, u"806"_s, 5, 7),
                   sideOrder(mode, u"808"_s, 1, 9)});
    MarketData &data = m_simulator->marketplace().data();
    data.order(u"802"_s)->layout = SimOrder::Layout::Mall;
    // Marked shipped before its waybill shows.
    data.order(u"804"_s)->logisticsCompany = data.order(u"804"_s)->logisticsId = u"—"_s;
}

void TestDownloadRun::changeOrders(Side mode)
{
    MarketData &data = m_simulator->marketplace().data();
    SimOrder *shipped = data.order(u"801"_s);
    shipped->status = 1;
    shipped->consignTime = shipped->dealTime.addDays(1);
    shipped->logisticsCompany = u"中通快递"_s;
    shipped->logisticsId = u"ZT801"_s;
    data.order(u"804"_s)->logisticsCompany = u"申通快递"_s;
    data.order(u"804"_s)->logisticsId = u"ST804"_s;
    data.order(u"805"_s)->status = 4; // closed: out of the checked states
    data.orders.removeIf([](const SimOrder &order) { return order.bizOrderId == u"806"_s; });
    data.orders.append(sideOrder(mode, u"807"_s, 2, 8));
    data.order(u"808"_s)->status = 5;
}

QStringList TestDownloadRun::boxTexts() const
{
    QStringList texts;
    for (const MessageRequest &box : m_boxes)
        texts.append(box.text);
    return texts;
}

int TestDownloadRun::requestCount(const QString &path, const QString &queryPart) const
{
    int count = 0;
    for (const SimRequest &request : m_simulator->marketplace().requests()) {
        if (request.path == path && request.query.contains(queryPart))
            ++count;
    }
    return count;
}

void TestDownloadRun::downloadsOneStateWithItsCaptions()
{
    logIn(u"buyer01"_s, bought);
    m_trace.setVisible(true);
    QSignalSpy ended(m_run.get(), &OrderDownloadRun::ended);
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    QCOMPARE(ended.count(), 0);
    waitForTheWalk();
    // The run's outcome is what it told the seller at its end, once.
    QCOMPARE(ended.count(), 1);
    QVERIFY(m_run->outcome().done());
    QCOMPARE(m_run->outcome().notice.text, u"下载完成，请确认."_s);

    QCOMPARE(storedIds(bought), (QStringList{u"501"_s, u"502"_s, u"504"_s}));
    QVERIFY(m_captions.contains(u"正在下载订单...(1/3)"_s));
    QVERIFY(m_captions.indexOf(u"正在下载订单...(1/3)"_s) <
            m_captions.indexOf(u"正在下载订单...(2/3)"_s));
    QVERIFY(m_captions.indexOf(u"正在下载订单...(2/3)"_s) <
            m_captions.indexOf(u"正在下载订单...(3/3)"_s));
    QCOMPARE(boxTexts().constLast(), u"下载完成，请确认."_s);
    QCOMPARE(m_boxes.constLast().icon, MessageBox::Information);
    QCOMPARE(m_refreshed, QList<Side>{bought});

    // Two list pages of two shipped orders each, both asked for the one state.
    const QString listPath = u"/trade/itemlist/listBoughtItems.htm"_s;
    QCOMPARE(requestCount(listPath, u"auctionStatus=SEND"_s), 2);
    QCOMPARE(requestCount(listPath, u"prePageNo=1&clickMore=0&pageNum=2"_s), 1);
    int requestLines = 0;
    for (const QString &line : m_trace.lines())
        requestLines +=
            line.startsWith(u"Request URL:"_s + m_simulator->origin() + listPath) ? 1 : 0;
    QCOMPARE(requestLines, 2);
}

void TestDownloadRun::twoStatesAskForAllAndKeepTheCheckedOnes()
{
    logIn(u"buyer01"_s, bought);
    QCOMPARE(start(bought, {true, false, false, false, true}),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();

    QCOMPARE(storedIds(bought), (QStringList{u"501"_s, u"502"_s, u"504"_s, u"505"_s}));
    QVERIFY(requestCount(u"/trade/itemlist/listBoughtItems.htm"_s, u"auctionStatus=ALL"_s) >= 3);
    QCOMPARE(m_boxes.first().text,
             u"是否要下载订单?   (淘宝帐号:buyer01)\r\n\r\n筛选条件:\r\n成交时间:2024-03-01 至 "
             u"2024-03-10\r\n交易状态:[卖家已发货,交易成功]"_s);
}

void TestDownloadRun::soldOrdersArePostedForAndStored()
{
    logIn(u"seller01"_s, sold);
    m_trace.setVisible(true);
    QCOMPARE(start(sold, {false, true, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();

    QCOMPARE(storedIds(sold, u"seller01"_s), (QStringList{u"301"_s, u"303"_s}));
    QCOMPARE(m_refreshed, QList<Side>{sold});
    const auto &requests = m_simulator->marketplace().requests();
    const auto list = *std::find_if(requests.begin(), requests.end(), [](const SimRequest &r) {
        return r.path == u"/trade/itemlist/list_sold_items.htm"_s;
    });
    QCOMPARE(list.method, u"POST"_s);
    QVERIFY(list.body.contains("&auctionStatus=PAID&"));
    QVERIFY(m_trace.lines().contains(u"Form Data:"_s + QString::fromLatin1(list.body)));
}

void TestDownloadRun::rowsOfOtherAccountsAndDaysStay()
{
    insertRow(bought, u"buyer02"_s, u"other-account"_s, u"2024-03-05 08:00:00"_s);
    insertRow(bought, u"buyer01"_s, u"stale"_s, u"2024-03-10 23:59:59"_s);
    insertRow(bought, u"buyer01"_s, u"other-day"_s, u"2024-03-11 00:00:00"_s);
    logIn(u"buyer01"_s, bought);
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();

    QCOMPARE(storedIds(bought, u"buyer01"_s),
             (QStringList{u"501"_s, u"502"_s, u"504"_s, u"other-day"_s}));
    QCOMPARE(storedIds(bought, u"buyer02"_s), QStringList{u"other-account"_s});
}

// Member names differ in letter case only where the seller typed them so: one account's rows.
void TestDownloadRun::rowsOfTheAccountInAnotherCaseAreReplaced()
{
    insertRow(bought, u"BUYER01"_s, u"stale"_s, u"2024-03-10 23:59:59"_s);
    insertRow(bought, u"Buyer01"_s, u"501"_s, u"2024-03-10 08:00:00"_s);
    logIn(u"buyer01"_s, bought);
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();

    QCOMPARE(storedIds(bought), (QStringList{u"501"_s, u"502"_s, u"504"_s}));
    QCOMPARE(storedIds(bought, u"BUYER01"_s), (QStringList{u"501"_s, u"502"_s, u"504"_s}));
}

void TestDownloadRun::paidOnlyDownloadLeavesOtherStatesAndImportedRows_data()
{
    QTest::addColumn<bool>("fullDownload");
    QTest::addColumn<QStringList>("detailPages");

    // 303's stored row is current: only a full download reads it again.
    QTest::newRow("incremental") << false << QStringList{u"301"_s, u"304"_s};
    QTest::newRow("full") << true << QStringList{u"301"_s, u"303"_s, u"304"_s};
}

void TestDownloadRun::paidOnlyDownloadLeavesOtherStatesAndImportedRows()
{
    QFETCH(bool, fullDownload);
    QFETCH(QStringList, detailPages);
    m_simulator->marketplace().data().orders.append(sideOrder(sold, u"304"_s, 2, 5));
    const auto store = [this](QVariantMap values) {
        values.insert(u"seller_nick"_s, u"seller01"_s);
        InsertOrder(*m_store, sold, values, QDate(2024, 3, 5));
    };
    // The pairing of paid order 301, imported long after the range.
    store({{u"bizOrderId"_s, u"301"_s},
           {u"doctype"_s, 2},
           {u"dealtime"_s, u"2024-06-01 08:00:00"_s},
           {u"bizOrderId_fk"_s, u"B301"_s},
           {u"logistics_type"_s, u"快递"_s},
           {u"logistics_company"_s, u"圆通速递"_s},
           {u"logistics_id"_s, u"YT-B301"_s}});
    store({{u"bizOrderId"_s, u"302"_s}, {u"trade_status"_s, 1}, {u"logistics_id"_s, u"YT302"_s}});
    // Paid and current, and imported again with its pairing.
    store({{u"bizOrderId"_s, u"303"_s}});
    store({{u"bizOrderId"_s, u"303"_s}, {u"doctype"_s, 2}, {u"bizOrderId_fk"_s, u"B303"_s}});
    store({{u"bizOrderId"_s, u"304"_s}, {u"trade_status"_s, 1}}); // shipped when read, paid now
    store({{u"bizOrderId"_s, u"closed"_s}, {u"trade_status"_s, 4}});
    store({{u"bizOrderId"_s, u"imported"_s}, {u"doctype"_s, 2}, {u"bizOrderId_fk"_s, u"B9"_s}});
    store({{u"bizOrderId"_s, u"paid-then"_s}}); // no longer listed as paid
    logIn(u"seller01"_s, sold);

    QCOMPARE(start(sold, {false, true, false, false, false}, fullDownload),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();

    QCOMPARE(detailPagesAskedSince(0), detailPages);
    QCOMPARE(boxTexts().constLast(), u"下载完成，请确认."_s);
    const QStringList rows =
        SelectedRows(*m_store, u"select bizOrderId,doctype,trade_status,bizOrderId_fk,logistics_id"
                               u" from TB_Order_Object order by bizOrderId"_s);
    QCOMPARE(rows, (QStringList{u"301|0|2|B301|YT-B301"_s, u"302|0|1||YT302"_s, u"303|0|2|B303|"_s,
                                u"304|0|2||"_s, u"closed|0|4||"_s, u"imported|2|2|B9|"_s}));
}

void TestDownloadRun::cancelWhileCollectingLeavesTheTable()
{
    insertRow(bought, u"buyer01"_s, u"kept"_s, u"2024-03-05 08:00:00"_s);
    logIn(u"buyer01"_s, bought);
    // The cancel button, pressed while the second list page loads.
    const QMetaObject::Connection cancelOnSecondPage =
        connect(&m_panel, &ProgressPanel::captionChanged, this, [this](const QString &caption) {
            if (caption.startsWith(u"正在获取订单数...(已获取:"_s))
                m_panel.cancel();
        });
    const auto result = start(bought, {true, false, false, false, true});
    disconnect(cancelOnSecondPage);

    QCOMPARE(result, OrderDownloadRun::StartResult::Cancelled);
    QVERIFY(!m_timer.isActive());
    QVERIFY(!m_panel.isVisible());
    QCOMPARE(storedIds(bought), QStringList{u"kept"_s});
    QCOMPARE(requestCount(u"/trade/detail/trade_item_detail.htm"_s), 0);
    QCOMPARE(boxTexts(),
             (QStringList{m_boxes.first().text,
                          u"下载未完成: 已取消读取订单列表, 该时间段原有的订单没有改变."_s}));
}

void TestDownloadRun::expiredSessionMidWalkLogsInAndGoesOn()
{
    logIn(u"buyer01"_s, bought);
    m_simulator->marketplace().orders().settings().expireAfterDetails = 1;
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();

    QCOMPARE(m_loginsStarted, 1);
    QCOMPARE(storedIds(bought), (QStringList{u"501"_s, u"502"_s, u"504"_s}));
    // The second order's page came as the login page and was fetched again after the login.
    QCOMPARE(requestCount(u"/detail/orderdetail.htm"_s, u"bizOrderId=502"_s), 2);
    QCOMPARE(boxTexts(), (QStringList{m_boxes.first().text, u"下载完成，请确认."_s}));
}

void TestDownloadRun::closingTheLoginPanelLeavesTheRunStopped()
{
    logIn(u"buyer01"_s, bought);
    m_simulator->marketplace().orders().settings().expireAfterDetails = 1;
    m_closeLoginPanelAtRestart = true;
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    // The login still succeeds, but the run no longer waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(m_captions.contains(u"正在验证中...(buyer01)"_s), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m_captions.constLast(), u"登录成功.(buyer01)"_s, 60000);
    QVERIFY(!m_timer.isActive());
    // The order read before the expiry is kept by the run only: nothing was stored.
    QVERIFY(storedIds(bought).isEmpty());
    QCOMPARE(m_run->ordersRead(), 1);
    QCOMPARE(m_run->state().detailUrls.size(), 2);
    QVERIFY(m_refreshed.isEmpty());
}

void TestDownloadRun::sessionMessageOnTheThirdListPage()
{
    // Stored by an earlier download: 502 is on the pages read, 505 on the page never seen.
    insertOtherRows();
    insertRow(bought, u"buyer01"_s, u"502"_s, u"2024-03-05 09:00:00"_s);
    insertRow(bought, u"buyer01"_s, u"505"_s, u"2024-03-05 09:00:00"_s);
    logIn(u"buyer01"_s, bought);
    m_simulator->marketplace().orders().settings().expireAfterListPages = 2;
    QCOMPARE(start(bought, {true, true, true, true, true}), OrderDownloadRun::StartResult::Walking);
    QCOMPARE(m_boxes.value(1).text, u"[ 2 ] 淘宝会话超时，请重新登录."_s);
    QCOMPARE(m_boxes.value(1).icon, MessageBox::Critical);
    QCOMPARE(m_run->state().totalToFetch, 4);
    waitForTheWalk();

    // The orders read replace their rows; the rest of the range stays, since the list was cut
    // short and they may still be on the marketplace.
    QCOMPARE(storedIds(bought, u"buyer01"_s),
             (QStringList{u"501"_s, u"502"_s, u"503"_s, u"504"_s, u"505"_s, u"other-day"_s,
                          u"range-1"_s, u"range-2"_s}));
    QCOMPARE(storedIds(bought, u"buyer02"_s), QStringList{u"other-account"_s});
}

void TestDownloadRun::droppedConnectionShowsTheBrowserError()
{
    logIn(u"buyer01"_s, bought);
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    m_simulator->marketplace().orders().settings().dropConnections = true;
    waitForTheWalk();

    // The page's own error, then how far the run got.
    QCOMPARE(boxTexts().mid(boxTexts().size() - 2),
             (QStringList{u"[2]内置浏览器无法正常访问淘宝网,请检查网络是否正常."_s,
                          OrderDownloadRun::endedEarlyText(0, 3)}));
    QVERIFY(storedIds(bought).isEmpty());
    QCOMPARE(m_run->state().detailUrls.size(), 3);
    QVERIFY(m_refreshed.isEmpty());
}

void TestDownloadRun::cancelDuringThePauseStoresNothingAndRefusesAStartUntilTheTickEnds()
{
    insertOtherRows();
    logIn(u"buyer01"_s, bought);
    // The operator cancels while the second order's page pauses, and at once asks again.
    std::optional<OrderDownloadRun::StartResult> startDuringThePause;
    const QMetaObject::Connection second = connect(
        m_detailBrowser.get(), &WebBrowser::OnDocumentComplete, this, [&](const QString &url) {
            if (!url.contains(u"bizOrderId=502"_s))
                return;
            QTimer::singleShot(OrderDownloadRun::detailPauseMs / 3, this, [&] {
                QVERIFY(m_run->isUnderWay());
                m_panel.cancel();
                startDuringThePause = start(bought, {true, false, false, false, false});
            });
        });
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    QTRY_VERIFY_WITH_TIMEOUT(startDuringThePause.has_value(), 60000);
    disconnect(second);
    QCOMPARE(*startDuringThePause, OrderDownloadRun::StartResult::Busy);
    QTRY_VERIFY_WITH_TIMEOUT(!m_run->isUnderWay(), 30000);

    // The old tick saw the cancel after its pause: the range is as it was, and the run said so.
    QVERIFY(!m_timer.isActive());
    QVERIFY(!m_panel.isVisible());
    QCOMPARE(storedIds(bought), otherRows());
    QCOMPARE(boxTexts().constLast(), OrderDownloadRun::endedEarlyText(1, 3));
    QCOMPARE(m_run->state().detailUrls.size(), 2);
    QVERIFY(m_refreshed.isEmpty());

    // The next run replaces the range with its own orders only.
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    QCOMPARE(storedIds(bought),
             (QStringList{u"501"_s, u"502"_s, u"504"_s, u"other-account"_s, u"other-day"_s}));
    QCOMPARE(boxTexts().constLast(), u"下载完成，请确认."_s);
    QCOMPARE(m_refreshed, QList<Side>{bought});
}

void TestDownloadRun::failingStoreAtTheEndLeavesTheRange()
{
    insertOtherRows();
    logIn(u"buyer01"_s, bought);
    // The last order's insert fails: the delete before it is undone as well.
    StoreQuery trigger(*m_store);
    trigger.AddSqlLine(u"create trigger refuse_504 before insert on TB_Order_Source"_s);
    trigger.AddSqlLine(u"when new.bizOrderId = '504' begin select raise(abort, 'refused'); end"_s);
    trigger.ExecuteStatement();
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();

    QCOMPARE(storedIds(bought), otherRows());
    QVERIFY(boxTexts().contains(u"refused"_s));
    QCOMPARE(boxTexts().constLast(), OrderDownloadRun::endedEarlyText(3, 3));
    QVERIFY(m_trace.lines().constLast().startsWith(u"ERR:"_s));
    QVERIFY(m_refreshed.isEmpty());
}

void TestDownloadRun::runKeepsItsSideAndAccountWhenTheOtherSideLogsIn()
{
    logIn(u"buyer01"_s, bought);
    m_simulator->marketplace().orders().settings().expireAfterDetails = 1;
    // A sell-side login while the first order's page loads: the shared context now names the
    // seller, and the session the walk relied on is gone after that page.
    const SimAccount *seller = m_simulator->marketplace().data().account(u"seller01"_s);
    const QMetaObject::Connection first = connect(
        m_detailBrowser.get(), &WebBrowser::OnDocumentComplete, this, [&](const QString &url) {
            if (!url.contains(u"bizOrderId=501"_s))
                return;
            m_login.loginAccountName = seller->name;
            m_login.loginStoredPassword =
                m_keys->StoredPasswordText(seller->password, seller->name);
            m_login.currentSellAccount = seller->name;
            m_login.currentSellAccountShort = seller->name;
            m_login.downloadMode = sold;
        });
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    disconnect(first);

    // The run logged in again as the buyer and stored every order as bought.
    QCOMPARE(m_loginsStarted, 1);
    QCOMPARE(m_simulator->marketplace().submissions().constLast().account, u"buyer01"_s);
    QCOMPARE(storedIds(bought), (QStringList{u"501"_s, u"502"_s, u"504"_s}));
    QVERIFY(storedIds(sold).isEmpty());
    QCOMPARE(m_refreshed, QList<Side>{bought});
}

void TestDownloadRun::closingDuringAWaitEndsTheRunWithoutAWord()
{
    insertOtherRows();
    logIn(u"buyer01"_s, bought);
    m_simulator->marketplace().addSlowPage(u"/detail/orderdetail.htm"_s, u"bizOrderId=502"_s);
    QTimer closeOnTheSlowPage;
    connect(&closeOnTheSlowPage, &QTimer::timeout, this, [this] {
        if (m_simulator->marketplace().firstSlowRequestAt() > 0)
            ProgramClosing::begin();
    });
    closeOnTheSlowPage.start(20);
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Walking);
    const qsizetype boxesAtStart = m_boxes.size();
    QTRY_VERIFY_WITH_TIMEOUT(ProgramClosing::isClosing() && !m_run->isUnderWay(), 60000);

    QVERIFY(!m_timer.isActive());
    QCOMPARE(storedIds(bought), otherRows());
    QCOMPARE(m_boxes.size(), boxesAtStart);
    QVERIFY(m_refreshed.isEmpty());

    // Lets the held page go, so that the browser is idle for the next test.
    ProgramClosing::resetForTesting();
    m_simulator->marketplace().reset();
    QTRY_VERIFY_WITH_TIMEOUT(!m_detailBrowser->Busy(), 30000);
}

void TestDownloadRun::missingInputsAreWarned_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("anyBox");
    QTest::addColumn<OrderDownloadRun::StartResult>("expected");
    QTest::addColumn<QString>("message");

    const QDate day(2024, 3, 1);
    QTest::newRow("no begin date")
        << QDate() << day << true << OrderDownloadRun::StartResult::MissingBeginDate
        << u"请输入成交日期."_s;
    QTest::newRow("no end date") << day << QDate() << true
                                 << OrderDownloadRun::StartResult::MissingEndDate
                                 << u"请输入成交日期."_s;
    QTest::newRow("no status box")
        << day << day << false << OrderDownloadRun::StartResult::NoStatusChecked
        << u"请选择要下载单据的交易状态."_s;
}

void TestDownloadRun::missingInputsAreWarned()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(bool, anyBox);
    QFETCH(OrderDownloadRun::StartResult, expected);
    QFETCH(QString, message);

    DownloadPaneInput pane;
    pane.begin = begin;
    pane.end = end;
    pane.boxes = {false, false, anyBox, false, false};
    QCOMPARE(m_run->start(bought, pane), expected);
    QCOMPARE(boxTexts(), QStringList{message});
    QCOMPARE(m_boxes.first().icon, MessageBox::Warning);
    QVERIFY(m_simulator->marketplace().requests().isEmpty());
    QCOMPARE(m_run->outcome().ending, RunOutcome::Ending::NotStarted);
    QCOMPARE(m_run->outcome().notice.text, message);
}

void TestDownloadRun::declinedConfirmationAsksForNothing()
{
    insertRow(bought, u"buyer01"_s, u"kept"_s, u"2024-03-05 08:00:00"_s);
    m_answer = MessageBox::No;
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Declined);
    QVERIFY(m_simulator->marketplace().requests().isEmpty());
    QCOMPARE(storedIds(bought), QStringList{u"kept"_s});

    // And a start while the panel shows does nothing at all.
    m_boxes.clear();
    m_panel.show();
    QCOMPARE(start(bought, {true, false, false, false, false}),
             OrderDownloadRun::StartResult::Busy);
    QVERIFY(m_boxes.isEmpty());
}

void TestDownloadRun::incrementalRunStoresWhatAFullRunStores_data()
{
    QTest::addColumn<Side>("mode");
    QTest::addColumn<SessionDuringWalk>("session");

    QTest::newRow("bought") << bought << SessionDuringWalk::Kept;
    QTest::newRow("sold") << sold << SessionDuringWalk::Kept;
    QTest::newRow("bought, the session expires mid-walk")
        << bought << SessionDuringWalk::ExpiresAndLogsInAgain;
    QTest::newRow("sold, the session expires mid-walk and the login is closed")
        << sold << SessionDuringWalk::ExpiresAndLoginIsClosed;
}

void TestDownloadRun::incrementalRunStoresWhatAFullRunStores()
{
    QFETCH(Side, mode);
    QFETCH(SessionDuringWalk, session);
    const QString account = mode == bought ? u"buyer01"_s : u"seller01"_s;
    const StatusBoxes shippedPaidCompleted{true, true, false, false, true};
    const QList<SimRequest> &requests = m_simulator->marketplace().requests();
    insertOtherRows();
    placeChangingOrders(mode);
    logIn(account, mode);

    // The first download of the range reads every order.
    QCOMPARE(start(mode, shippedPaidCompleted), OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    QCOMPARE(detailPagesAskedSince(0),
             (QStringList{u"801"_s, u"802"_s, u"803"_s, u"804"_s, u"805"_s, u"806"_s, u"808"_s}));
    const QList<QStringList> firstRows = storedRows(mode);
    const qint64 unchangedUniqid = storedUniqid(mode, u"803"_s);

    // Two states change, a waybill shows, one order closes, one is purged, one is new.
    changeOrders(mode);
    qsizetype asked = requests.size();
    m_captions.clear();
    if (session != SessionDuringWalk::Kept)
        m_simulator->marketplace().orders().settings().expireAfterDetails = 1;
    if (session == SessionDuringWalk::ExpiresAndLoginIsClosed) {
        m_closeLoginPanelAtRestart = true;
        QCOMPARE(start(mode, shippedPaidCompleted), OrderDownloadRun::StartResult::Walking);
        QTRY_COMPARE_WITH_TIMEOUT(m_captions.constLast(), u"登录成功.(%1)"_s.arg(account), 60000);
        // Nothing half-done: the range is as the first download left it.
        QVERIFY(!m_timer.isActive());
        QCOMPARE(storedRows(mode), firstRows);
        m_closeLoginPanelAtRestart = false;
        m_panel.hide();
        asked = requests.size();
        m_captions.clear();
    }
    QCOMPARE(start(mode, shippedPaidCompleted), OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    QCOMPARE(m_loginsStarted, session == SessionDuringWalk::Kept ? 0 : 1);
    QCOMPARE(detailPagesAskedSince(asked), (QStringList{u"801"_s, u"804"_s, u"807"_s, u"808"_s}));
    QVERIFY(m_captions.contains(OrderDownloadRun::walkCaption(1, 4, 2)));
    QVERIFY(m_captions.contains(OrderDownloadRun::walkCaption(4, 4, 2)));
    QStringList accountIds{u"801"_s, u"802"_s, u"803"_s, u"804"_s, u"807"_s, u"808"_s};
    if (mode == bought)
        accountIds.append(u"other-day"_s); // the day after the range
    QCOMPARE(storedIds(mode, account), accountIds);
    QCOMPARE(storedUniqid(mode, u"803"_s), unchangedUniqid);
    const QList<QStringList> incrementalRows = storedRows(mode);

    // A full download of the same range reads every listed order and stores the same rows.
    asked = requests.size();
    QCOMPARE(start(mode, shippedPaidCompleted, true), OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    QCOMPARE(detailPagesAskedSince(asked),
             (QStringList{u"801"_s, u"802"_s, u"803"_s, u"804"_s, u"807"_s, u"808"_s}));
    QCOMPARE(storedRows(mode), incrementalRows);

    // Unchanged since: no detail page is read, the rows stay, and the run says it is complete.
    asked = requests.size();
    m_refreshed.clear();
    QCOMPARE(start(mode, shippedPaidCompleted), OrderDownloadRun::StartResult::Finished);
    QVERIFY(detailPagesAskedSince(asked).isEmpty());
    QCOMPARE(m_captions.constLast(), OrderDownloadRun::walkCaption(0, 0, 6));
    QCOMPARE(storedRows(mode), incrementalRows);
    QCOMPARE(boxTexts().constLast(), u"下载完成，请确认."_s);
    QVERIFY(!m_panel.isVisible());
    QCOMPARE(m_refreshed, QList<Side>{mode});
}

void TestDownloadRun::refundStatesOfTheListAreStoredWithoutDetailPages_data()
{
    QTest::addColumn<Side>("mode");
    QTest::newRow("bought") << bought;
    QTest::newRow("sold") << sold;
}

// The list pages' refund links (several items, mixed states, under the refund pages' own key)
// give each order its refund state; a changed state is written without reading the order again.
void TestDownloadRun::refundStatesOfTheListAreStoredWithoutDetailPages()
{
    QFETCH(Side, mode);
    const QString account = mode == bought ? u"buyer01"_s : u"seller01"_s;
    const StatusBoxes shippedPaidCompleted{true, true, false, false, true};
    placeChangingOrders(mode);
    MarketData &data = m_simulator->marketplace().data();
    data.order(u"804"_s)->logisticsCompany = u"申通快递"_s;
    data.order(u"804"_s)->logisticsId = u"ST804"_s;
    data.order(u"801"_s)->refunds = {u"退款关闭"_s, u"退款中"_s};
    data.order(u"803"_s)->refunds = {u"退款关闭"_s};
    data.order(u"805"_s)->refunds = {u"退款成功"_s, u"退款关闭"_s};
    logIn(account, mode);
    const auto refunds = [this, mode] {
        return SelectedRows(*m_store,
                            u"select bizOrderId,refund_state from "_s +
                                (mode == bought ? u"TB_Order_Source"_s : u"TB_Order_Object"_s) +
                                u" where bizOrderId like '80%' order by bizOrderId"_s);
    };

    QCOMPARE(start(mode, shippedPaidCompleted), OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    QCOMPARE(refunds(), (QStringList{u"801|退款中"_s, u"802|"_s, u"803|退款关闭"_s, u"804|"_s,
                                     u"805|退款成功"_s, u"806|"_s, u"808|"_s}));

    // Refunds withdrawn, gone and begun: nothing else changed, so no detail page is read.
    data.order(u"801"_s)->refunds = {u"退款关闭"_s};
    data.order(u"803"_s)->refunds.clear();
    data.order(u"806"_s)->refunds = {u"退款中"_s};
    const qsizetype asked = m_simulator->marketplace().requests().size();
    QCOMPARE(start(mode, shippedPaidCompleted), OrderDownloadRun::StartResult::Finished);
    QVERIFY(detailPagesAskedSince(asked).isEmpty());
    QCOMPARE(refunds(), (QStringList{u"801|退款关闭"_s, u"802|"_s, u"803|"_s, u"804|"_s,
                                     u"805|退款成功"_s, u"806|退款中"_s, u"808|"_s}));
}

void TestDownloadRun::fullDownloadIsNamedInTheConfirmation()
{
    m_answer = MessageBox::No;
    QCOMPARE(start(bought, {true, false, false, false, false}, true),
             OrderDownloadRun::StartResult::Declined);
    QVERIFY(m_boxes.first().text.endsWith(
        u"交易状态:[卖家已发货]\r\n完整下载: 重新读取每个订单的详情页"_s));
}

void TestDownloadRun::eachPageIsAskedForOnceWhenNoneMayBeKept_data()
{
    QTest::addColumn<Side>("mode");
    QTest::addColumn<QString>("order"); // whose page is damaged
    QTest::addColumn<OrderArea::DetailDamage>("damage");

    using Damage = OrderArea::DetailDamage;
    QTest::newRow("bought") << bought << QString() << Damage::None;
    QTest::newRow("sold") << sold << QString() << Damage::None;
    QTest::newRow("bought, a page in another charset")
        << bought << u"504"_s << Damage::Utf8LabelledGbk;
}

void TestDownloadRun::eachPageIsAskedForOnceWhenNoneMayBeKept()
{
    QFETCH(Side, mode);
    QFETCH(QString, order);
    QFETCH(OrderArea::DetailDamage, damage);

    if (!order.isEmpty())
        m_simulator->marketplace().orders().settings().damagedDetails.insert(order, damage);
    m_simulator->marketplace().setNoStore(true);
    const QString account = mode == bought ? u"buyer01"_s : u"seller01"_s;
    logIn(account, mode);
    QCOMPARE(start(mode, {true, true, true, true, true}, true),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    QCOMPARE(boxTexts().constLast(), u"下载完成，请确认."_s);

    // Every list and detail page came from the marketplace once, and was read from its bytes.
    const QStringList listPaths{QString::fromLatin1(OrderArea::boughtListPath),
                                QString::fromLatin1(OrderArea::soldListPath)};
    const QStringList detailPaths{QString::fromLatin1(OrderArea::detailPath),
                                  QString::fromLatin1(OrderArea::mallDetailPath)};
    const QHash<QString, int> counts = m_simulator->marketplace().requestCounts();
    int detailPages = 0;
    for (auto page = counts.cbegin(); page != counts.cend(); ++page) {
        const QString path = page.key().section(u'?', 0, 0).section(u' ', 0, 0);
        if (!listPaths.contains(path) && !detailPaths.contains(path))
            continue;
        QVERIFY2(page.value() == 1, qPrintable(page.key()));
        detailPages += detailPaths.contains(path) ? 1 : 0;
    }
    QCOMPARE(detailPages, storedIds(mode, account).size());
}

QTEST_MAIN(TestDownloadRun)
#include "tst_downloadrun.moc"

void TestDownloadRun::damagedDetailPageEndsTheRunWithOneMessage_data()
{
    QTest::addColumn<OrderArea::DetailDamage>("damage");
    QTest::addColumn<QString>("order");   // the damaged page's order
    QTest::addColumn<QString>("problem"); // what the message says was wrong
    QTest::addColumn<int>("logins");

    using Damage = OrderArea::DetailDamage;
    const QString cut = u"页面不完整: 没有结尾的“</html>”"_s;
    QTest::newRow("cut in the amount") << Damage::CutInAmount << u"503"_s << cut << 0;
    QTest::newRow("cut in the mall amount") << Damage::CutInAmount << u"502"_s << cut << 0;
    QTest::newRow("cut in half") << Damage::CutInHalf << u"503"_s << cut << 0;
    QTest::newRow("without its end") << Damage::WithoutEnd << u"504"_s << cut << 0;
    QTest::newRow("empty") << Damage::Empty << u"503"_s << u"页面是空的"_s << 0;
    QTest::newRow("neither order nor login")
        << Damage::BusyPage << u"503"_s << u"页面既不是订单详情页也不是登录页面"_s << 0;
    QTest::newRow("login page after the login")
        << Damage::AlwaysLogin << u"503"_s << u"重新登录后仍然打开登录页面"_s << 1;
}

void TestDownloadRun::damagedDetailPageEndsTheRunWithOneMessage()
{
    QFETCH(OrderArea::DetailDamage, damage);
    QFETCH(QString, order);
    QFETCH(QString, problem);
    QFETCH(int, logins);

    insertOtherRows();
    insertRow(bought, u"buyer01"_s, u"501"_s, u"2024-03-09 10:00:00"_s);
    const QList<QStringList> before = storedRows(bought);
    logIn(u"buyer01"_s, bought);
    m_simulator->marketplace().orders().settings().damagedDetails.insert(order, damage);
    QCOMPARE(start(bought, {true, true, true, true, true}, true),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();

    QCOMPARE(m_loginsStarted, logins);
    QCOMPARE(storedRows(bought), before);
    QVERIFY(m_refreshed.isEmpty());
    // The confirmation, then one message that names the order and what was wrong with its page.
    QCOMPARE(m_boxes.size(), 2);
    const MessageRequest &message = m_boxes.at(1);
    QCOMPARE(message.icon, MessageBox::Critical);
    QVERIFY2(message.text.startsWith(u"下载未完成: 订单 "_s + order + u": "_s + problem),
             qPrintable(message.text));
    QVERIFY2(message.text.contains(u"该时间段原有的订单没有改变"_s), qPrintable(message.text));
    QCOMPARE(m_run->outcome().ending, RunOutcome::Ending::Failed);
    QCOMPARE(m_run->outcome().notice.text, message.text);
    // Each page was asked for at most twice: once more after the one login.
    QVERIFY(requestCount(QString::fromLatin1(OrderArea::detailPath), u"bizOrderId="_s + order) +
                requestCount(QString::fromLatin1(OrderArea::mallDetailPath),
                             u"bizOrderId="_s + order) <=
            1 + logins);
}

void TestDownloadRun::pageInAnotherCharsetIsReadByItsBytes_data()
{
    QTest::addColumn<OrderArea::DetailDamage>("damage");
    QTest::addColumn<Side>("mode");
    QTest::addColumn<QString>("order");

    using Damage = OrderArea::DetailDamage;
    QTest::newRow("GBK labelled UTF-8, bought") << Damage::GbkLabelledUtf8 << bought << u"503"_s;
    QTest::newRow("UTF-8 labelled GBK, bought") << Damage::Utf8LabelledGbk << bought << u"504"_s;
    QTest::newRow("UTF-8 labelled GBK, mall") << Damage::Utf8LabelledGbk << bought << u"502"_s;
    QTest::newRow("UTF-8 with a GBK meta, sold") << Damage::Utf8WithGbkMeta << sold << u"302"_s;
    QTest::newRow("GBK labelled UTF-8, sold") << Damage::GbkLabelledUtf8 << sold << u"301"_s;
}

void TestDownloadRun::pageInAnotherCharsetIsReadByItsBytes()
{
    QFETCH(OrderArea::DetailDamage, damage);
    QFETCH(Side, mode);
    QFETCH(QString, order);

    const QString account = mode == bought ? u"buyer01"_s : u"seller01"_s;
    const StatusBoxes boxes{true, true, true, true, true};
    logIn(account, mode);
    QCOMPARE(start(mode, boxes, true), OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    const QList<QStringList> asSent = storedRows(mode);
    QVERIFY(!asSent.isEmpty());

    m_boxes.clear();
    m_simulator->marketplace().orders().settings().damagedDetails.insert(order, damage);
    QCOMPARE(start(mode, boxes, true), OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    QCOMPARE(boxTexts(), (QStringList{m_boxes.first().text, u"下载完成，请确认."_s}));
    QCOMPARE(storedRows(mode), asSent);
}

void TestDownloadRun::valuesAreStoredAsThePageShowsThem_data()
{
    QTest::addColumn<Side>("mode");
    QTest::addColumn<QString>("order");

    QTest::newRow("marketplace, bought") << bought << u"501"_s;
    QTest::newRow("mall, bought") << bought << u"502"_s;
    QTest::newRow("archived, bought") << bought << u"504"_s;
    QTest::newRow("marketplace, sold") << sold << u"302"_s;
}

void TestDownloadRun::valuesAreStoredAsThePageShowsThem()
{
    QFETCH(Side, mode);
    QFETCH(QString, order);

    SimOrder *changed = m_simulator->marketplace().data().order(order);
    const QString address =
        u"王<b>五</b>，13800138002，0571-8888&0002，文三路 \"1号\" <img src=x>，310000"_s;
    const QString company = u"A&B快递 <i>"_s;
    const QString waybill = u"YT&lt;1"_s;
    const QString otherParty = u"店&\"小'二<"_s;
    changed->address = address;
    changed->logisticsCompany = company;
    changed->logisticsId = waybill;
    (mode == bought ? changed->sellerNick : changed->buyerNick) = otherParty;

    logIn(mode == bought ? u"buyer01"_s : u"seller01"_s, mode);
    QCOMPARE(start(mode, {true, true, true, true, true}, true),
             OrderDownloadRun::StartResult::Walking);
    waitForTheWalk();
    QCOMPARE(boxTexts(), (QStringList{m_boxes.first().text, u"下载完成，请确认."_s}));

    const QList<QStringList> rows = storedRows(mode);
    const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                  [&](const QStringList &r) { return r.at(3) == order; });
    QVERIFY(row != rows.cend());
    QCOMPARE(row->at(9), company);
    QCOMPARE(row->at(10), waybill);
    QCOMPARE(row->at(11), address);
    QCOMPARE(row->at(mode == bought ? 12 : 1), otherParty);
    QCOMPARE(row->at(13), u"王<b>五</b>"_s);
    QCOMPARE(row->at(14), u"13800138002"_s);
    QCOMPARE(row->at(15), u"0571-8888&0002"_s);
}

void TestDownloadRun::listPageThatCannotBeBelievedKeepsTheOrdersNotSeen_data()
{
    QTest::addColumn<OrderArea::DetailDamage>("damage");
    QTest::addColumn<QString>("problem");

    using Damage = OrderArea::DetailDamage;
    const QString cut = u"页面不完整: 没有结尾的“</html>”"_s;
    QTest::newRow("cut in half") << Damage::CutInHalf << cut;
    QTest::newRow("without its end") << Damage::WithoutEnd << cut;
    QTest::newRow("empty") << Damage::Empty << u"页面是空的"_s;
    QTest::newRow("GBK labelled UTF-8")
        << Damage::GbkLabelledUtf8 << u"页面的实际编码 (GBK) 与浏览器读取的编码 (UTF-8) 不同"_s;
}

void TestDownloadRun::listPageThatCannotBeBelievedKeepsTheOrdersNotSeen()
{
    QFETCH(OrderArea::DetailDamage, damage);
    QFETCH(QString, problem);

    // Stored by an earlier download: 505 and 506 are on the third page, after the damaged one.
    insertOtherRows();
    insertRow(bought, u"buyer01"_s, u"505"_s, u"2024-03-05 09:00:00"_s);
    insertRow(bought, u"buyer01"_s, u"506"_s, u"2024-03-04 09:00:00"_s);
    logIn(u"buyer01"_s, bought);
    m_simulator->marketplace().orders().settings().damagedListPages.insert(2, damage);
    QCOMPARE(start(bought, {true, true, true, true, true}), OrderDownloadRun::StartResult::Walking);
    QCOMPARE(m_boxes.value(1).text,
             u"[ 3 ] 订单列表第 2 页无法确认: "_s + problem + u". 只更新已读到的订单."_s);
    QCOMPARE(m_boxes.value(1).icon, MessageBox::Critical);
    QVERIFY(m_run->state().listCutShort);
    waitForTheWalk();

    QCOMPARE(boxTexts().constLast(), u"下载完成，请确认."_s);
    const QStringList stored = storedIds(bought);
    for (const QString &kept : otherRows() + QStringList{u"505"_s, u"506"_s})
        QVERIFY2(stored.contains(kept), qPrintable(kept));
    QVERIFY(stored.contains(u"501"_s) && stored.contains(u"502"_s));
}
