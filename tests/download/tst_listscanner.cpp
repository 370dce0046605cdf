#include "base/side.h"
#include "download/listquery.h"
#include "download/listscanner.h"
#include "store/buildsettings.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ListPageKind)

namespace {
const QString trade = u"http://trade.example"_s;

BuildSettings hosts()
{
    BuildSettings settings;
    settings.marketplaceTradeHost = trade;
    settings.mallTradeHost = u"http://mall.example"_s;
    settings.marketplaceArchiveHost = u"http://archive.example"_s;
    settings.marketplaceBuyerUnitHost = u"http://buyer.example"_s;
    return settings;
}

const ListFilter mayFilter{QDate(2013, 5, 1), QDate(2013, 5, 31), u"SEND"_s};

QString detail(const QString &host, const QString &id)
{
    return host + u"/trade/detail/trade_item_detail.htm?bizOrderId="_s + id;
}
} // namespace

class TestListScanner : public QObject
{
    Q_OBJECT

private slots:
    void boughtRequest_data();
    void boughtRequest();
    void soldRequest();
    void detailLinkPrefixes();
    void collectLinks_data();
    void collectLinks();
    void collectedOrdersCarryTheirNumberAndState();
    void orderNumberAmongTheLinksValues_data();
    void orderNumberAmongTheLinksValues();
    void refundLinksGiveTheirOrderAState_data();
    void refundLinksGiveTheirOrderAState();
    void refundReachesEveryLinkOfItsOrder();
    void cancelStopsTheLinkWalk();
    void readPage_data();
    void readPage();
    void boughtListWrappingToPageOneCollectsNothingNew();
};

void TestListScanner::boughtRequest_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QString>("expectedUrl");

    const QString firstPage =
        trade +
        u"/trade/itemlist/listBoughtItems.htm?action=itemlist/QueryAction&event_submit_do_query=1"
        u"&wrap=searchbar-expanded&bizOrderTimeBegin=2013-05-01&bizOrderTimeEnd=2013-05-31"
        u"&commentStatus=ALL&auctionStatus=SEND&tradeDissension=ALL"_s;
    QTest::newRow("first page carries no paging keys") << 0 << firstPage;
    QTest::newRow("second page") << 1 << firstPage + u"&prePageNo=1&clickMore=0&pageNum=2"_s;
    QTest::newRow("fifth page") << 4 << firstPage + u"&prePageNo=4&clickMore=0&pageNum=5"_s;
}

void TestListScanner::boughtRequest()
{
    QFETCH(int, pageIndex);
    QFETCH(QString, expectedUrl);
    const ListRequest request = BoughtListRequest(trade, mayFilter, pageIndex);
    QCOMPARE(request.url, expectedUrl);
    QVERIFY(!request.isPost());
}

void TestListScanner::soldRequest()
{
    const ListFilter paid{QDate(2013, 5, 1), QDate(2013, 5, 9), u"PAID"_s};
    const QString firstBody =
        u"event_submit_do_query=1&closeorder_flag=1&isArchive=false&isArchiveDefault=0"
        u"&user_type=1&order=desc&order_type=orderList&isQueryMore=&select_shop_name="
        u"&isOwnOfficialShop=false&sellerNumID=123456789&from_flag=&timeStamp=&sessionID="
        u"&authType=1&auctionTitle=&bizOrderTimeBegin=2013-05-01&bizOrderHourBegin=00"
        u"&bizOrderMinBegin=00&bizOrderTimeEnd=2013-05-09&bizOrderHourEnd=23&bizOrderMinEnd=59"
        u"&buyerNick=&auctionStatus=PAID&commentStatus=ALL&bizOrderId=&logisticsService=ALL"
        u"&tradeDissension=ALL&auctionType=0&shopName=All&action=itemlist%2FQueryAction"_s;

    const ListRequest first = SoldListRequest(trade, u"123456789"_s, paid, 0);
    QCOMPARE(first.url, trade + u"/trade/itemlist/list_sold_items.htm"_s);
    QVERIFY(first.isPost());
    QCOMPARE(first.formBody, firstBody);

    const ListRequest second = SoldListRequest(trade, u"123456789"_s, paid, 1);
    QCOMPARE(second.url, first.url);
    QCOMPARE(second.formBody, firstBody + u"&pageNum=2"_s);
}

void TestListScanner::detailLinkPrefixes()
{
    QCOMPARE(DetailLinkPrefixes(hosts()),
             (QStringList{u"http://trade.example/trade/detail/trade_item_detail.htm?"_s,
                          u"http://mall.example/detail/orderdetail.htm?"_s,
                          u"http://archive.example/trade/detail/trade_item_detail.htm?"_s,
                          u"http://buyer.example/trade/detail/trade_item_detail.htm?"_s}));
}

void TestListScanner::collectLinks_data()
{
    QTest::addColumn<QList<PageLink>>("links");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("alreadyCollected");
    QTest::addColumn<QStringList>("expected");

    const QString shipped = u"卖家已发货"_s;
    const QString paid = u"买家已付款"_s;
    const QString completed = u"交易成功"_s;
    const QString a = detail(trade, u"1"_s);
    const QString b = detail(trade, u"2"_s);

    QTest::newRow("state link of a checked state, label trimmed")
        << QList<PageLink>{{a, u"\r\n 卖家已发货 \t"_s}} << QStringList{shipped} << QStringList{}
        << QStringList{a};
    QTest::newRow("order details link never collected")
        << QList<PageLink>{{a, u"订单详情"_s}} << QStringList{shipped, u"订单详情"_s}
        << QStringList{} << QStringList{};
    QTest::newRow("unchecked state skipped under ALL")
        << QList<PageLink>{{a, shipped}, {b, completed}} << QStringList{paid, completed}
        << QStringList{} << QStringList{b};
    QTest::newRow("other links skipped")
        << QList<PageLink>{{u"http://trade.example/trade/itemlist/x.htm"_s, shipped},
                           {u"http://elsewhere.example/trade/detail/trade_item_detail.htm?x=1"_s,
                            shipped}}
        << QStringList{shipped} << QStringList{} << QStringList{};
    QTest::newRow("each detail host")
        << QList<PageLink>{{detail(u"http://archive.example"_s, u"3"_s), shipped},
                           {u"http://mall.example/detail/orderdetail.htm?bizOrderId=4"_s, shipped},
                           {detail(u"http://buyer.example"_s, u"5"_s), shipped}}
        << QStringList{shipped} << QStringList{}
        << QStringList{detail(u"http://archive.example"_s, u"3"_s),
                       u"http://mall.example/detail/orderdetail.htm?bizOrderId=4"_s,
                       detail(u"http://buyer.example"_s, u"5"_s)};
    QTest::newRow("prefix letter case ignored")
        << QList<PageLink>{{u"HTTP://Trade.Example/trade/detail/TRADE_ITEM_DETAIL.htm?id=9"_s,
                            shipped}}
        << QStringList{shipped} << QStringList{}
        << QStringList{u"HTTP://Trade.Example/trade/detail/TRADE_ITEM_DETAIL.htm?id=9"_s};
    QTest::newRow("same order twice on a page, first seen kept")
        << QList<PageLink>{{b, shipped}, {a, shipped}, {b.toUpper(), shipped}}
        << QStringList{shipped} << QStringList{} << QStringList{b, a};
    QTest::newRow("order seen on an earlier page")
        << QList<PageLink>{{a.toUpper(), shipped}, {b, shipped}} << QStringList{shipped}
        << QStringList{a} << QStringList{a, b};
}

void TestListScanner::collectLinks()
{
    QFETCH(QList<PageLink>, links);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, alreadyCollected);
    QFETCH(QStringList, expected);

    DownloadRunState state;
    state.selectedStatusTexts = selected;
    state.detailUrls = alreadyCollected;
    CollectDetailLinks(links, DetailLinkPrefixes(hosts()), state, [] { return false; });
    QCOMPARE(state.detailUrls, expected);
}

void TestListScanner::collectedOrdersCarryTheirNumberAndState()
{
    const QString mall = u"http://mall.example/detail/orderdetail.htm?bizOrderId=4"_s;
    const QString withoutNumber = u"http://trade.example/trade/detail/trade_item_detail.htm?id=9"_s;
    DownloadRunState state;
    state.selectedStatusTexts = {u"卖家已发货"_s, u"交易成功"_s};
    CollectDetailLinks({{detail(trade, u"1"_s), u" 卖家已发货 "_s},
                        {detail(trade, u"1"_s), u"订单详情"_s},
                        {mall, u"交易成功"_s},
                        {withoutNumber, u"卖家已发货"_s}},
                       DetailLinkPrefixes(hosts()), state, [] { return false; });
    QCOMPARE(state.listedOrders, (QList<ListedOrder>{{detail(trade, u"1"_s), u"1"_s, 1, {}},
                                                     {mall, u"4"_s, 5, {}},
                                                     {withoutNumber, QString(), 1, {}}}));
}

void TestListScanner::orderNumberAmongTheLinksValues_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("number");

    const QString number = u"3141592653589793"_s;
    QTest::newRow("bizOrderId") << u"bizOrderId="_s + number << number;
    QTest::newRow("trade_id beside a seller number")
        << u"spm=a1z09.2.0.0.5d4b&seller_id=2200000001&trade_id="_s + number << number;
    QTest::newRow("known key in another letter case") << u"TradeID="_s + number << number;
    QTest::newRow("known key first, whatever its place")
        << u"orderId=1002&biz_order_id=1001"_s << u"1001"_s;
    QTest::newRow("the one long number under another key")
        << u"spm=a1z09.2&page=2&id="_s + number << number;
    QTest::newRow("the same long number twice") << u"a=%1&b=%1"_s.arg(number) << number;
    QTest::newRow("two long numbers") << u"id=%1&uid=2200000001"_s.arg(number) << QString();
    QTest::newRow("short numbers only") << u"id=9&page=2"_s << QString();
    QTest::newRow("known key without a number")
        << u"bizOrderId=next&seller_id=2200000001"_s << QString();
    QTest::newRow("no query") << QString() << QString();
}

void TestListScanner::orderNumberAmongTheLinksValues()
{
    QFETCH(QString, query);
    QFETCH(QString, number);
    const QString link = u"http://mall.example/detail/orderdetail.htm?"_s + query;
    DownloadRunState state;
    state.selectedStatusTexts = {u"交易成功"_s};
    CollectDetailLinks({{link, u"交易成功"_s}}, DetailLinkPrefixes(hosts()), state,
                       [] { return false; });
    QCOMPARE(state.listedOrders, (QList<ListedOrder>{{link, number, 5, {}}}));
}

void TestListScanner::refundLinksGiveTheirOrderAState_data()
{
    QTest::addColumn<QList<PageLink>>("refundLinks");
    QTest::addColumn<bool>("beforeStatusLink");
    QTest::addColumn<QString>("refundState");

    const QString number = u"3141592653"_s;
    const auto refund = [&number](const QString &query, const QString &text) {
        return PageLink{u"http://refund.example/refund/detail.htm?"_s + query.arg(number), text};
    };
    QTest::newRow("none") << QList<PageLink>{} << false << QString();
    QTest::newRow("asked, blanks around, another key")
        << QList<PageLink>{refund(u"refundId=77&tradeNo=%1"_s, u"  退款中 \n"_s)} << false
        << u"退款中"_s;
    QTest::newRow("before the status link")
        << QList<PageLink>{refund(u"bizOrderId=%1"_s, u"退款成功"_s)} << true << u"退款成功"_s;
    QTest::newRow("closed only") << QList<PageLink>{refund(u"orderNo=%1"_s, u"退款关闭"_s)} << false
                                 << u"退款关闭"_s;
    QTest::newRow("an open item wins over a closed one")
        << QList<PageLink>{refund(u"a=%1&refundId=8000000001"_s, u"退款关闭"_s),
                           refund(u"refundId=8000000002&a=%1"_s, u"退款中"_s)}
        << false << u"退款中"_s;
    QTest::newRow("a settled item wins over a closed one after it")
        << QList<PageLink>{refund(u"x=%1"_s, u"退款成功"_s), refund(u"x=%1"_s, u"退款关闭"_s)}
        << false << u"退款成功"_s;
    QTest::newRow("another order's refund")
        << QList<PageLink>{PageLink{u"http://refund.example/refund/detail.htm?tradeNo=2718281828"_s,
                                    u"退款中"_s}}
        << false << QString();
    // A refund link on the detail page's own address is still no detail link.
    QTest::newRow("on a detail address")
        << QList<PageLink>{{detail(trade, number), u"退款中"_s}} << false << u"退款中"_s;
}

void TestListScanner::refundLinksGiveTheirOrderAState()
{
    QFETCH(QList<PageLink>, refundLinks);
    QFETCH(bool, beforeStatusLink);
    QFETCH(QString, refundState);

    const QString number = u"3141592653"_s;
    const PageLink status{detail(trade, number), u"买家已付款"_s};
    QList<PageLink> links = refundLinks;
    if (beforeStatusLink)
        links.append(status);
    else
        links.prepend(status);
    DownloadRunState state;
    state.selectedStatusTexts = {u"买家已付款"_s};
    CollectDetailLinks(links, DetailLinkPrefixes(hosts()), state, [] { return false; });
    QCOMPARE(state.detailUrls, QStringList{status.href});
    QCOMPARE(state.listedOrders, (QList<ListedOrder>{{status.href, number, 2, refundState}}));
}

// An order that two status links name (its detail page read either way) is listed twice; the
// refund is every entry's, whichever of them the store writes last.
void TestListScanner::refundReachesEveryLinkOfItsOrder()
{
    const QString number = u"3141592653"_s;
    const PageLink first{detail(trade, number), u"买家已付款"_s};
    const PageLink second{detail(trade, number) + u"&from=item"_s, u"买家已付款"_s};
    const PageLink refund{u"http://refund.example/refund/detail.htm?tradeNo="_s + number,
                          u"退款中"_s};
    DownloadRunState state;
    state.selectedStatusTexts = {u"买家已付款"_s};
    CollectDetailLinks({first, refund, second}, DetailLinkPrefixes(hosts()), state,
                       [] { return false; });
    QCOMPARE(state.listedOrders, (QList<ListedOrder>{{first.href, number, 2, u"退款中"_s},
                                                     {second.href, number, 2, u"退款中"_s}}));
}

void TestListScanner::cancelStopsTheLinkWalk()
{
    DownloadRunState state;
    state.selectedStatusTexts = {u"卖家已发货"_s};
    int asked = 0;
    CollectDetailLinks(
        {{detail(trade, u"1"_s), u"卖家已发货"_s}, {detail(trade, u"2"_s), u"卖家已发货"_s}},
        DetailLinkPrefixes(hosts()), state, [&asked] { return ++asked > 1; });
    QCOMPARE(state.detailUrls, QStringList{detail(trade, u"1"_s)});
}

void TestListScanner::readPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<Side>("mode");
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<ListPageKind>("expectedKind");
    QTest::addColumn<bool>("expectedLast");
    QTest::addColumn<int>("expectedPageIndex");

    const Side bought = Side::Bought;
    const Side sold = Side::Sold;
    const auto list = ListPageKind::OrderList;
    auto boughtPager = [](const QString &active, bool greyed) -> QString {
        return u"<UL class=paging><LI class=item>1</LI><LI class=\"item active\"> "_s + active +
               u" </LI><LI class=item>3</LI><A class=\"paging-arrow paging-arrow-right"_s +
               (greyed ? u"-grey"_s : QString()) + u"\">下一页</A></UL>"_s;
    };

    QTest::newRow("bought, one page with a greyed arrow")
        << boughtPager(u"1"_s, true) << bought << 0 << list << true << 0;
    QTest::newRow("bought, no pager") << u"<TABLE></TABLE>"_s << bought << 0 << list << true << 0;
    QTest::newRow("bought, page 2 of 3")
        << boughtPager(u"2"_s, false) << bought << 1 << list << false << 2;
    QTest::newRow("bought, asked for page 2 and showing 1")
        << boughtPager(u"1"_s, false) << bought << 1 << list << false << 2;
    QTest::newRow("bought, asked for page 3 and showing 1 again")
        << boughtPager(u"1"_s, false) << bought << 2 << list << true << 2;
    QTest::newRow("sold, next page enabled")
        << u"<UL><LI class=next-page><A href=\"#\">下一页</A></LI></UL>"_s << sold << 0 << list
        << false << 1;
    QTest::newRow("sold, next page disabled")
        << u"<UL><LI class=next-page><SPAN class=disabled>下一页</SPAN></LI></UL>"_s << sold << 3
        << list << true << 3;
    QTest::newRow("sold, no next-page item")
        << u"<TABLE></TABLE>"_s << sold << 0 << list << true << 0;
    QTest::newRow("browser error page") << u"<H1>此程序无法显示网页</H1>"_s << bought << 1
                                        << ListPageKind::BrowserErrorPage << false << 1;
    QTest::newRow("login form of an expired session")
        << u"<FORM><DIV style=\"DISPLAY: none\" id=J_Message class=\"login-msg msg\"></DIV>"
           u"<LI class=next-page></LI></FORM>"_s
        << sold << 2 << ListPageKind::SessionExpiredPage << false << 2;
}

void TestListScanner::readPage()
{
    QFETCH(QString, page);
    QFETCH(Side, mode);
    QFETCH(int, pageIndex);
    QFETCH(ListPageKind, expectedKind);
    QFETCH(bool, expectedLast);
    QFETCH(int, expectedPageIndex);

    DownloadRunState state;
    state.pageIndex = pageIndex;
    QCOMPARE(ReadListPage(page, mode, state), expectedKind);
    QCOMPARE(state.lastPageReached, expectedLast);
    QCOMPARE(state.pageIndex, expectedPageIndex);
}

void TestListScanner::boughtListWrappingToPageOneCollectsNothingNew()
{
    const QString shipped = u"卖家已发货"_s;
    const QList<PageLink> pageOne{{detail(trade, u"1"_s), shipped},
                                  {detail(trade, u"1"_s), u"订单详情"_s}};
    const QList<PageLink> pageTwo{{detail(trade, u"2"_s), shipped}};
    const QString pagerOn = u"<LI class=\"item active\">%1</LI>"_s;
    DownloadRunState state;
    state.selectedStatusTexts = {shipped};
    const QStringList prefixes = DetailLinkPrefixes(hosts());
    const auto never = [] { return false; };

    for (const auto &[links, shown] :
         {std::pair{pageOne, 1}, std::pair{pageTwo, 2}, std::pair{pageOne, 1}}) {
        QVERIFY(!state.lastPageReached);
        CollectDetailLinks(links, prefixes, state, never);
        QCOMPARE(ReadListPage(pagerOn.arg(shown), Side::Bought, state), ListPageKind::OrderList);
    }
    QVERIFY(state.lastPageReached);
    QCOMPARE(state.detailUrls, (QStringList{detail(trade, u"1"_s), detail(trade, u"2"_s)}));
}

QTEST_GUILESS_MAIN(TestListScanner)
#include "tst_listscanner.moc"
