#include "base/debugtrace.h"
#include "base/progresspanel.h"
#include "base/side.h"
#include "browser/browserprofile.h"
#include "browser/webbrowser.h"
#include "download/detailparser.h"
#include "download/downloadplan.h"
#include "download/listquery.h"
#include "download/listscanner.h"
#include "orderarea.h"
#include "orders/tradestatus.h"
#include "store/buildsettings.h"
#include "support/simulator.h"
#include "textutil/textutil.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The simulator's order lists and detail pages read through the real engine by the program's
// own scanner and parser: the markup the simulator serves must come back in the marker form.
class TestOrderPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listsPageThroughEveryOrderOfTheAccount_data();
    void listsPageThroughEveryOrderOfTheAccount();
    void mallLinksUnderTradeIdNameTheirOrders();
    void boughtListAskedPastItsEndShowsPageOneAgain();
    void detailPagesParseToTheOrders_data();
    void detailPagesParseToTheOrders();
    void sessionExpiresAfterTheGivenDetailPages();
    void droppedConnectionGivesTheBrowserErrorPage();

private:
    [[nodiscard]] QString at(const QString &path) const { return m_simulator->origin() + path; }
    void logIn(const QString &account);
    [[nodiscard]] QString load(const QString &url, const QByteArray &postData = {});
    [[nodiscard]] QStringList ordersOf(const QString &nick, bool bought) const;
    [[nodiscard]] DownloadRunState walkList(Side mode);

    std::unique_ptr<MarketSimulator> m_simulator;
    ProgressPanel m_progress;
    DebugTrace m_trace;
    std::unique_ptr<BrowserProfile> m_profile;
    std::unique_ptr<WebBrowser> m_browser;
};

void TestOrderPages::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    m_profile = std::make_unique<BrowserProfile>(BrowserOptions{.loopbackOnly = true});
    m_browser = std::make_unique<WebBrowser>(*m_profile, m_progress, m_trace, u"_WebBrowserGet"_s);
}

void TestOrderPages::init()
{
    m_simulator->marketplace().reset();
    m_profile->EndBrowserSession();
}

void TestOrderPages::cleanupTestCase()
{
    m_browser.reset();
    m_profile.reset();
    m_simulator.reset();
}

void TestOrderPages::logIn(const QString &account)
{
    const SimAccount *known = m_simulator->marketplace().data().account(account);
    QVERIFY(known);
    m_browser->Navigate2(
        at(u"/member/login.jhtml"_s),
        u"TPL_username=%1&TPL_password=%2"_s.arg(account, known->password).toUtf8());
    m_browser->WaitForDocument();
    QVERIFY(m_browser->LocationURL().endsWith(u"/my_taobao.htm"_s));
}

QString TestOrderPages::load(const QString &url, const QByteArray &postData)
{
    if (postData.isEmpty())
        m_browser->Navigate(url);
    else
        m_browser->Navigate2(url, postData);
    m_browser->WaitForDocument();
    if (m_browser->ReadyState() != WebBrowser::Complete)
        return {};
    return m_browser->Document().PageText();
}

// The detail addresses the account's list should give, newest deal first.
QStringList TestOrderPages::ordersOf(const QString &nick, bool bought) const
{
    QList<SimOrder> orders;
    for (const SimOrder &order : m_simulator->marketplace().data().orders) {
        if ((bought ? order.buyerNick : order.sellerNick) == nick)
            orders.append(order);
    }
    std::stable_sort(orders.begin(), orders.end(),
                     [](const SimOrder &a, const SimOrder &b) { return a.dealTime > b.dealTime; });
    QStringList ids;
    for (const SimOrder &order : orders)
        ids.append(order.bizOrderId);
    return ids;
}

void TestOrderPages::listsPageThroughEveryOrderOfTheAccount_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<Side>("mode");

    QTest::newRow("bought list of buyer01") << u"buyer01"_s << Side::Bought;
    QTest::newRow("sold list of seller01") << u"seller01"_s << Side::Sold;
}

// Walks the account's whole list as a download does, with every state checked.
DownloadRunState TestOrderPages::walkList(Side mode)
{
    BuildSettings hosts;
    hosts.marketplaceTradeHost = hosts.mallTradeHost = hosts.marketplaceArchiveHost =
        hosts.marketplaceBuyerUnitHost = m_simulator->origin();
    DownloadRunState state;
    state.selectedStatusTexts = {u"卖家已发货"_s, u"买家已付款"_s, u"等待买家付款"_s, u"交易关闭"_s,
                                 u"交易成功"_s};
    const ListFilter everything{QDate(2000, 1, 1), QDate(2100, 1, 1), u"ALL"_s};
    int pagesAsked = 0;
    while (!state.lastPageReached && pagesAsked < 20) {
        ++pagesAsked;
        const ListRequest request =
            mode == Side::Bought
                ? BoughtListRequest(m_simulator->origin(), everything, state.pageIndex)
                : SoldListRequest(m_simulator->origin(), u"100000001"_s, everything,
                                  state.pageIndex);
        const QString page = load(request.url, request.formBody.toUtf8());
        if (page.isEmpty())
            break;
        QList<PageLink> links;
        for (const HtmlLink &link : m_browser->Document().DocumentLinks())
            links.append({link.href, link.outerText});
        CollectDetailLinks(links, DetailLinkPrefixes(hosts), state, [] { return false; });
        if (ReadListPage(page, mode, state) != ListPageKind::OrderList)
            break;
    }
    return state;
}

void TestOrderPages::listsPageThroughEveryOrderOfTheAccount()
{
    QFETCH(QString, account);
    QFETCH(Side, mode);
    logIn(account);

    const DownloadRunState state = walkList(mode);
    QVERIFY(state.lastPageReached);
    QVERIFY2(state.pageIndex > 0, "the account's orders fill more than one page");

    QStringList ids;
    for (const QString &url : std::as_const(state.detailUrls))
        ids.append(CutBetween(url + u'&', u"bizOrderId="_s, u"&"_s));
    QCOMPARE(ids, ordersOf(account, mode == Side::Bought));
}

// The mall's links name the order under trade_id, beside other long numbers: an unchanged mall
// order is still known by its number, and the plan reads none of the unchanged orders.
void TestOrderPages::mallLinksUnderTradeIdNameTheirOrders()
{
    m_simulator->marketplace().orders().settings().mallOrderKey = u"trade_id"_s;
    logIn(u"buyer01"_s);
    const DownloadRunState state = walkList(Side::Bought);
    QVERIFY(state.lastPageReached);

    QHash<QString, StoredOrder> stored;
    QStringList ids;
    const ListedOrder *mallOrder = nullptr;
    for (const ListedOrder &listed : state.listedOrders) {
        if (!mallOrder && listed.detailUrl.contains(u"&trade_id="_s))
            mallOrder = &listed;
        ids.append(listed.bizOrderId);
        const SimOrder *order = m_simulator->marketplace().data().order(listed.bizOrderId);
        QVERIFY2(order, qPrintable(listed.detailUrl));
        stored.insert(order->bizOrderId, {stored.size() + 1,
                                          order->bizOrderId,
                                          order->layout == SimOrder::Layout::Mall ? 1 : 0,
                                          order->status,
                                          true,
                                          {{}, order->logisticsType, {}, u"YT1"_s},
                                          {}});
    }
    QCOMPARE(ids, ordersOf(u"buyer01"_s, true));
    QVERIFY(mallOrder);
    const QString page = load(mallOrder->detailUrl);
    QCOMPARE(
        ParseOrderDetail(page, Side::Bought, MallLayoutMarker(u"tmall.com"_s)).order.bizOrderId,
        mallOrder->bizOrderId);

    const DownloadPlan plan = PlanDetailReads(state.listedOrders, stored);
    QCOMPARE(plan.detailUrls, QStringList());
    QCOMPARE(plan.keptRows.size(), state.listedOrders.size());
}

void TestOrderPages::boughtListAskedPastItsEndShowsPageOneAgain()
{
    logIn(u"buyer01"_s);
    const ListFilter everything{QDate(2000, 1, 1), QDate(2100, 1, 1), u"ALL"_s};
    const QString page = load(BoughtListRequest(m_simulator->origin(), everything, 99).url);
    QCOMPARE(TrimText(CutBetween(page, u"<LI class=\"item active\">"_s, u"</LI>"_s)), u"1"_s);
    QVERIFY(!page.contains(u"paging-arrow-right-grey"_s));
    DownloadRunState state;
    state.pageIndex = 99;
    QCOMPARE(ReadListPage(page, Side::Bought, state), ListPageKind::OrderList);
    QVERIFY(state.lastPageReached);
}

void TestOrderPages::detailPagesParseToTheOrders_data()
{
    QTest::addColumn<QString>("bizOrderId");
    QTest::addColumn<QString>("account");
    QTest::addColumn<Side>("mode");

    const MarketData data = MarketData::generated();
    for (const SimOrder &order : data.orders) {
        const bool bought = order.buyerNick.startsWith(u"buyer"_s);
        const QString account = bought ? order.buyerNick : order.sellerNick;
        const QString layout = order.layout == SimOrder::Layout::Mall ? u"mall"_s
                               : order.onArchiveHost                  ? u"archived"_s
                                                                      : u"marketplace"_s;
        QTest::addRow("%s %s, state %d, %s", qPrintable(bought ? u"bought"_s : u"sold"_s),
                      qPrintable(layout), order.status, qPrintable(order.bizOrderId))
            << order.bizOrderId << account << (bought ? Side::Bought : Side::Sold);
    }
}

void TestOrderPages::detailPagesParseToTheOrders()
{
    QFETCH(QString, bizOrderId);
    QFETCH(QString, account);
    QFETCH(Side, mode);
    const SimOrder order = *m_simulator->marketplace().data().order(bizOrderId);
    const bool mall = order.layout == SimOrder::Layout::Mall;
    logIn(account);

    const QString path = mall ? u"/detail/orderdetail.htm?bizOrderId="_s
                              : u"/trade/detail/trade_item_detail.htm?bizOrderId="_s;
    const QString page = load(at(path + bizOrderId));
    const OrderRecord parsed = ParseOrderDetail(page, mode, MallLayoutMarker(u"tmall.com"_s)).order;

    QCOMPARE(parsed.doctype, mall ? 1 : 0);
    QCOMPARE(parsed.bizOrderId, bizOrderId);
    QCOMPARE(int(StatusToCode(parsed.trade_status)), order.status);
    QCOMPARE(parsed.nick, order.buyerNick);
    QCOMPARE(parsed.seller_nick, order.sellerNick);
    QCOMPARE(parsed.dealtime, order.dealTime.toString(u"yyyy-MM-dd HH:mm:ss"_s));
    QCOMPARE(parsed.consign_time, order.consignTime.isValid()
                                      ? order.consignTime.toString(u"yyyy-MM-dd HH:mm:ss"_s)
                                      : QString());
    QCOMPARE(parsed.real_price, order.realPrice);
    QCOMPARE(parsed.post_fee, IsDecimalText(order.postFee) ? order.postFee : u"0.00"_s);
    const QString expectedType = mall                 ? order.logisticsCompany
                                 : order.virtualGoods ? u"虚拟物品"_s
                                                      : order.logisticsType;
    QCOMPARE(parsed.logistics_type, expectedType);
    QCOMPARE(parsed.logistics_company, order.logisticsCompany);
    QCOMPARE(parsed.logistics_id, order.logisticsId);
    QCOMPARE(parsed.addr, order.address);
}

void TestOrderPages::sessionExpiresAfterTheGivenDetailPages()
{
    logIn(u"buyer01"_s);
    m_simulator->marketplace().orders().settings().expireAfterDetails = 2;
    const QString first = ordersOf(u"buyer01"_s, true).value(0);
    const QString url = at(u"/trade/detail/trade_item_detail.htm?bizOrderId="_s + first);
    const QString marker = MallLayoutMarker(u"tmall.com"_s);
    QCOMPARE(ParseOrderDetail(load(url), Side::Bought, marker).order.bizOrderId, first);
    QCOMPARE(ParseOrderDetail(load(url), Side::Bought, marker).order.bizOrderId, first);

    const QString loginPage = load(url);
    QVERIFY(loginPage.contains(
        u"<DIV style=\"DISPLAY: none\" id=J_Message class=\"login-msg msg\">"_s));
    QVERIFY(ParseOrderDetail(loginPage, Side::Bought, marker).order.bizOrderId.isEmpty());

    logIn(u"buyer01"_s);
    QCOMPARE(ParseOrderDetail(load(url), Side::Bought, marker).order.bizOrderId, first);
}

void TestOrderPages::droppedConnectionGivesTheBrowserErrorPage()
{
    logIn(u"buyer01"_s);
    m_simulator->marketplace().orders().settings().dropConnections = true;
    const QString page = load(at(u"/trade/detail/trade_item_detail.htm?bizOrderId="_s) +
                              ordersOf(u"buyer01"_s, true).value(0));
    QVERIFY(IsBrowserErrorPage(page));
}

QTEST_MAIN(TestOrderPages)
#include "tst_orderpages.moc"
