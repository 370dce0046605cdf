#include "base/side.h"
#include "download/detailparser.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(OrderRecord)
Q_DECLARE_METATYPE(Receiver)
Q_DECLARE_METATYPE(ReceiverSplitRule)

namespace {
const QString mallMarker = MallLayoutMarker(u"tmall.com"_s);

QString pageFile(const QString &name)
{
    QFile file(QStringLiteral(DOWNLOAD_PAGES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing page fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// A bought marketplace page holding only the order number and the parts a row asks for.
QString boughtPage(const QString &parts)
{
    return u"<BODY><DIV class=tabs-panels><DIV class=misc-info><DL><DT>订单编号：</DT>"
           u"<DD>1</DD></DL></DIV><!-- end order-info --></DIV>"_s +
           parts + u"</BODY>"_s;
}
} // namespace

class TestDetailParser : public QObject
{
    Q_OBJECT

private slots:
    void parsesEachLayout_data();
    void parsesEachLayout();
    void boughtTableFormFallbacks();
    void soldOrderNumberAndDateFallbacks();
    void boughtStatus_data();
    void boughtStatus();
    void postFee_data();
    void postFee();
    void virtualGoods_data();
    void virtualGoods();
    void receiverSplit_data();
    void receiverSplit();
    void pageWithoutOrderNumber();
    void everyFieldCutInTheMiddleFails_data();
    void everyFieldCutInTheMiddleFails();
    void fieldWithoutItsEndMarkerFails();
    void characterReferencesAreDecoded();
    void loginPages_data();
    void loginPages();
    void browserErrorPage();
    void summaryLine();
};

void TestDetailParser::parsesEachLayout_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Side>("mode");
    QTest::addColumn<OrderRecord>("expected");

    OrderRecord boughtShipped;
    boughtShipped.doctype = 0;
    boughtShipped.nick = u"买家小王"_s;
    boughtShipped.trade_status = u"卖家发货"_s;
    boughtShipped.bizOrderId = u"180000000001"_s;
    boughtShipped.dealtime = u"2013-05-01 10:00:00"_s;
    boughtShipped.real_price = u"110.00"_s;
    boughtShipped.post_fee = u"10.00"_s;
    boughtShipped.consign_time = u"2013-05-02 09:30:00"_s;
    boughtShipped.logistics_type = u"快递"_s;
    boughtShipped.logistics_company = u"圆通速递"_s;
    boughtShipped.logistics_id = u"V123456789"_s;
    boughtShipped.addr =
        u"张三，13800138000，0571-88886666，浙江省 杭州市 西湖区 文三路 100号，310000"_s;
    boughtShipped.seller_nick = u"好货小铺"_s;
    boughtShipped.receiver_name = u"张三"_s;
    boughtShipped.receiver_mobile = u"13800138000"_s;
    boughtShipped.receiver_phone = u"0571-88886666"_s;
    QTest::newRow("marketplace bought, shipped, five-piece address")
        << u"marketplace_bought.txt"_s << Side::Bought << boughtShipped;

    OrderRecord soldPaid;
    soldPaid.doctype = 0;
    soldPaid.nick = u"O'Brien"_s;
    soldPaid.trade_status = u"买家已付款，等待卖家发货"_s;
    soldPaid.bizOrderId = u"190000000001"_s;
    soldPaid.dealtime = u"2013-05-04 12:30:00"_s;
    soldPaid.real_price = u"88.00"_s;
    soldPaid.post_fee = u"8.00"_s;
    soldPaid.logistics_type = u"快递"_s;
    soldPaid.logistics_company = u"—"_s;
    soldPaid.logistics_id = u"—"_s;
    soldPaid.addr = u"王五，13700137000，上海市 浦东新区 世纪大道 1号\"南楼\"，200120"_s;
    soldPaid.seller_nick = u"好货小铺"_s;
    soldPaid.receiver_name = u"王五"_s;
    soldPaid.receiver_mobile = u"13700137000"_s;
    QTest::newRow("marketplace sold, paid, four-piece address")
        << u"marketplace_sold.txt"_s << Side::Sold << soldPaid;

    OrderRecord mallBought;
    mallBought.doctype = 1;
    mallBought.nick = u"买家小王"_s;
    mallBought.trade_status = u"交易成功"_s;
    mallBought.bizOrderId = u"200000000001"_s;
    mallBought.dealtime = u"2013-05-05 20:00:00"_s;
    mallBought.real_price = u"299.00"_s;
    mallBought.post_fee = u"0.00"_s;
    mallBought.consign_time = u"2013-05-06 09:00:00"_s;
    mallBought.logistics_type = u"中通快递"_s;
    mallBought.logistics_company = u"中通快递"_s;
    mallBought.logistics_id = u"ZT0001"_s;
    mallBought.addr =
        u"赵六，浙江省，杭州市，13600136000，0571-22223333，余杭区，文一西路，969号，311121"_s;
    mallBought.seller_nick = u"天猫旗舰店"_s;
    mallBought.receiver_name = u"赵六"_s;
    mallBought.receiver_mobile = u"13600136000"_s;
    mallBought.receiver_phone = u"0571-22223333"_s;
    QTest::newRow("mall bought, nine pieces with the mobile fourth")
        << u"mall_bought.txt"_s << Side::Bought << mallBought;

    OrderRecord mallBoughtAsSold = mallBought;
    mallBoughtAsSold.nick = mallBought.seller_nick;
    mallBoughtAsSold.seller_nick = mallBought.nick;
    QTest::newRow("mall page read by the sold side swaps the nicknames")
        << u"mall_bought.txt"_s << Side::Sold << mallBoughtAsSold;

    OrderRecord mallSold;
    mallSold.doctype = 1;
    mallSold.nick = u"tb_buyer88"_s;
    mallSold.trade_status = u"买家已付款，等待卖家发货"_s;
    mallSold.bizOrderId = u"200000000002"_s;
    mallSold.dealtime = u"2013-05-07 08:15:00"_s;
    mallSold.real_price = u"115.00"_s;
    mallSold.post_fee = u"15.00"_s;
    mallSold.addr =
        u"钱七，13500135000，021-55556666，上海市，黄浦区，南京东路，1号，2楼，200001"_s;
    mallSold.seller_nick = u"好货旗舰店"_s;
    mallSold.receiver_name = u"钱七"_s;
    mallSold.receiver_mobile = u"13500135000"_s;
    mallSold.receiver_phone = u"021-55556666"_s;
    QTest::newRow("mall sold, unshipped, nine pieces with the mobile second")
        << u"mall_sold.txt"_s << Side::Sold << mallSold;
}

void TestDetailParser::parsesEachLayout()
{
    QFETCH(QString, file);
    QFETCH(Side, mode);
    QFETCH(OrderRecord, expected);

    const OrderRecord parsed = ParseOrderDetail(pageFile(file), mode, mallMarker).order;
    QCOMPARE(OrderSummaryLine(parsed), OrderSummaryLine(expected)); // names the differing field
    QVERIFY(parsed == expected);
}

void TestDetailParser::boughtTableFormFallbacks()
{
    const QString page =
        u"<BODY><A class=user-nick href=\"x\">买家小王</A>"
        u"<TABLE><TR><TD class=label>运送方式：</TD><TD>平邮</TD></TR>"
        u"<TR><TD class=label>物流公司：</TD><TD>—</TD></TR>"
        u"<TR><TD class=label>运单号：</TD><TD> — </TD></TR>"
        u"<TR><TD class=label>收货地址：</TD><TD><SPAN>李四 13900139000 "
        u"0755-1234567</SPAN></TD></TR>"
        u"</TABLE><A class=ww-inline data-nick=\"O'Neil小店\" href=\"x\"></A>"
        u"<SPAN class=label>订单编号：</SPAN> <SPAN class=order-num>180000000002</SPAN>"
        u"<SPAN class=label>成交时间：</SPAN> <SPAN class=trade-time>2013-05-03 08:00:00</SPAN>"
        u"<TD class=post-fee><SPAN>12</SPAN></TD>"
        u"<TABLE><TBODY class=order><TR><TD><BR>实付款： <STRONG>50.00</STRONG></TD></TR>"
        u"</TBODY></TABLE></BODY>"_s;
    const OrderRecord order = ParseOrderDetail(page, Side::Bought, mallMarker).order;
    QCOMPARE(order.logistics_type, u"平邮"_s);
    QCOMPARE(order.logistics_company, u"—"_s);
    QCOMPARE(order.logistics_id, u"—"_s);
    QCOMPARE(order.addr, u"李四 13900139000 0755-1234567"_s);
    QCOMPARE(order.seller_nick, u"O'Neil小店"_s);
    QCOMPARE(order.bizOrderId, u"180000000002"_s);
    QCOMPARE(order.dealtime, u"2013-05-03 08:00:00"_s);
    QCOMPARE(order.post_fee, u"12"_s);
    QCOMPARE(order.real_price, u"50.00"_s);
    // One piece at "，" but three at blanks.
    QCOMPARE(order.receiver_name, u"李四"_s);
    QCOMPARE(order.receiver_mobile, u"13900139000"_s);
    QCOMPARE(order.receiver_phone, u"0755-1234567"_s);
}

void TestDetailParser::soldOrderNumberAndDateFallbacks()
{
    const QString page =
        u"<BODY><TABLE class=\"simple-list logistics-info\"><TR><TH>运送方式：</TH><TD>快递</TD>"
        u"</TR></TABLE><SPAN class=label>订单编号：</SPAN> <SPAN class=order-num> 190000000002 "
        u"</SPAN><SPAN class=label>成交时间：</SPAN> <SPAN class=trade-time>2013-05-04 "
        u"12:30:00<SPAN>(剩余3天)</SPAN></SPAN></BODY>"_s;
    const OrderRecord order = ParseOrderDetail(page, Side::Sold, mallMarker).order;
    QCOMPARE(order.bizOrderId, u"190000000002"_s);
    QCOMPARE(order.dealtime, u"2013-05-04 12:30:00"_s);
    QCOMPARE(order.trade_status, u"交易关闭"_s);
    QCOMPARE(order.post_fee, u"0.00"_s);
}

void TestDetailParser::boughtStatus_data()
{
    QTest::addColumn<QString>("parts");
    QTest::addColumn<QString>("expected");

    QTest::newRow("current step")
        << u"<LI class=\" current \"><SPAN class=state> 确认收货 </SPAN></LI>"_s << u"确认收货"_s;
    QTest::newRow("current step that is the last")
        << u"<LI class=\"last  current \"><SPAN class=state>评价</SPAN></LI>"_s << u"评价"_s;
    QTest::newRow("wait-state marker")
        << u"<STRONG>当前订单状态：<SPAN class=wait> 等待买家付款 </SPAN></STRONG>"_s
        << u"等待买家付款"_s;
    QTest::newRow("neither gives closed") << u"<P>x</P>"_s << u"交易关闭"_s;
}

void TestDetailParser::boughtStatus()
{
    QFETCH(QString, parts);
    QFETCH(QString, expected);
    QCOMPARE(ParseOrderDetail(boughtPage(parts), Side::Bought, mallMarker).order.trade_status,
             expected);
}

void TestDetailParser::postFee_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    QTest::newRow("100.00") << u"100.00"_s << u"100.00"_s;
    QTest::newRow("10.00") << u"10.00"_s << u"10.00"_s;
    QTest::newRow("whole number") << u"12"_s << u"12"_s;
    QTest::newRow("em dash") << u"—"_s << u"0.00"_s;
    QTest::newRow("missing") << QString() << u"0.00"_s;
}

void TestDetailParser::postFee()
{
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    const QString parts = shown.isNull()
                              ? u"<TBODY class=order><TR><TD>x</TD></TR></TBODY>"_s
                              : u"<TBODY class=order><LI>(快递 : "_s + shown + u")</LI></TBODY>"_s;
    QCOMPARE(ParseOrderDetail(boughtPage(parts), Side::Bought, mallMarker).order.post_fee,
             expected);
}

void TestDetailParser::virtualGoods_data()
{
    QTest::addColumn<Side>("mode");
    QTest::addColumn<QString>("parts");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bought, virtual goods note")
        << Side::Bought << u"<P class=post-type>(虚拟物品)</P>"_s << u"虚拟物品"_s;
    QTest::newRow("bought, other note")
        << Side::Bought << u"<P class=post-type>(平邮)</P>"_s << QString();
    QTest::newRow("bought, shipping method wins")
        << Side::Bought
        << u"<TD class=label>运送方式：</TD><TD>快递</TD><P class=post-type>(虚拟物品)</P>"_s
        << u"快递"_s;
    QTest::newRow("sold, virtual goods note")
        << Side::Sold << u"<P class=post-type>(虚拟物品)</P>"_s << u"虚拟物品"_s;
    QTest::newRow("mall has no such rule")
        << Side::Bought << u"<A title=天猫tmall.com></A><P class=post-type>(虚拟物品)</P>"_s
        << QString();
}

void TestDetailParser::virtualGoods()
{
    QFETCH(Side, mode);
    QFETCH(QString, parts);
    QFETCH(QString, expected);
    QCOMPARE(ParseOrderDetail(boughtPage(parts), mode, mallMarker).order.logistics_type, expected);
}

void TestDetailParser::receiverSplit_data()
{
    QTest::addColumn<QString>("addr");
    QTest::addColumn<ReceiverSplitRule>("rule");
    QTest::addColumn<Receiver>("expected");

    const auto bought = ReceiverSplitRule::MarketplaceBought;
    const auto sold = ReceiverSplitRule::MarketplaceSold;
    const auto mall = ReceiverSplitRule::Mall;
    const QString five = u"甲，13800000001，010-1234，北京市 东城区，100000"_s;
    const QString four = u"甲，13800000001，北京市 东城区，100000"_s;
    const QString nineMobileSecond = u"甲，13800000001，010-1234，省，市，区，路，号，100000"_s;
    const QString nineMobileFourth = u"甲，省，市，13800000001，010-1234，区，路，号，100000"_s;
    const QString six = u"甲，13800000001，010-1234，省，市，100000"_s;

    QTest::newRow("bought, five pieces")
        << five << bought << Receiver{u"甲"_s, u"13800000001"_s, u"010-1234"_s};
    QTest::newRow("bought, four pieces") << four << bought << Receiver{};
    QTest::newRow("bought, nine pieces")
        << nineMobileFourth << bought << Receiver{u"甲"_s, u"省"_s, u"市"_s};
    QTest::newRow("sold, five pieces")
        << five << sold << Receiver{u"甲"_s, u"13800000001"_s, u"010-1234"_s};
    QTest::newRow("sold, four pieces") << four << sold << Receiver{u"甲"_s, u"13800000001"_s, {}};
    QTest::newRow("sold, six pieces") << six << sold << Receiver{};
    QTest::newRow("mall, nine with an 11-digit second piece")
        << nineMobileSecond << mall << Receiver{u"甲"_s, u"13800000001"_s, u"010-1234"_s};
    QTest::newRow("mall, nine with another second piece")
        << nineMobileFourth << mall << Receiver{u"甲"_s, u"13800000001"_s, u"010-1234"_s};
    QTest::newRow("mall, six pieces")
        << six << mall << Receiver{u"甲"_s, u"13800000001"_s, u"010-1234"_s};
    QTest::newRow("mall, four pieces") << four << mall << Receiver{u"甲"_s, u"13800000001"_s, {}};
    QTest::newRow("trailing comma counts an empty piece")
        << u"甲，13800000001，北京，"_s << sold << Receiver{u"甲"_s, u"13800000001"_s, {}};
    QTest::newRow("pieces are trimmed")
        << u" 甲 ， 13800000001 ，x，y"_s << sold << Receiver{u"甲"_s, u"13800000001"_s, {}};
    QTest::newRow("three blank-separated pieces")
        << u"甲 13800000001 010-1234"_s << sold
        << Receiver{u"甲"_s, u"13800000001"_s, u"010-1234"_s};
    QTest::newRow("two blank-separated pieces") << u"甲 13800000001"_s << mall << Receiver{};
    QTest::newRow("empty address") << QString() << bought << Receiver{};
}

void TestDetailParser::receiverSplit()
{
    QFETCH(QString, addr);
    QFETCH(ReceiverSplitRule, rule);
    QFETCH(Receiver, expected);
    const Receiver receiver = SplitReceiver(addr, rule);
    QCOMPARE(receiver.name, expected.name);
    QCOMPARE(receiver.mobile, expected.mobile);
    QCOMPARE(receiver.phone, expected.phone);
}

void TestDetailParser::pageWithoutOrderNumber()
{
    const QString loginPage =
        u"<BODY><FORM id=J_StaticForm><INPUT name=TPL_username></FORM></BODY>"_s;
    const OrderRecord order = ParseOrderDetail(loginPage, Side::Bought, mallMarker).order;
    QVERIFY(order.bizOrderId.isEmpty());
    QCOMPARE(order.trade_status, u"交易关闭"_s);
    QVERIFY(!IsBrowserErrorPage(loginPage));
}

void TestDetailParser::everyFieldCutInTheMiddleFails_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Side>("mode");

    QTest::newRow("marketplace bought") << u"marketplace_bought.txt"_s << Side::Bought;
    QTest::newRow("marketplace sold") << u"marketplace_sold.txt"_s << Side::Sold;
    QTest::newRow("mall bought") << u"mall_bought.txt"_s << Side::Bought;
    QTest::newRow("mall sold") << u"mall_sold.txt"_s << Side::Sold;
}

void TestDetailParser::everyFieldCutInTheMiddleFails()
{
    QFETCH(QString, file);
    QFETCH(Side, mode);

    const QString page = pageFile(file);
    const ParsedOrder whole = ParseOrderDetail(page, mode, mallMarker);
    QVERIFY2(whole.problem.isEmpty(), qPrintable(whole.problem));
    const OrderRecord &order = whole.order;
    int fieldsCut = 0;
    for (const QString &value :
         {order.nick, order.trade_status, order.bizOrderId, order.dealtime, order.real_price,
          order.post_fee, order.consign_time, order.logistics_type, order.logistics_company,
          order.logistics_id, order.addr, order.seller_nick}) {
        const qsizetype at = page.indexOf(value);
        if (value.size() < 2 || at < 0)
            continue;
        const QString cut = page.left(at + value.size() / 2);
        const ParsedOrder parsed = ParseOrderDetail(cut, mode, mallMarker);
        QVERIFY2(!parsed.problem.isEmpty(), qPrintable(u"cut inside "_s + value));
        ++fieldsCut;
    }
    QVERIFY(fieldsCut >= 8);
}

void TestDetailParser::fieldWithoutItsEndMarkerFails()
{
    // Whole as a text, but the order number's marker opens and nothing closes it.
    const QString page = u"<BODY><SPAN class=label>订单编号：</SPAN> <SPAN class=order-num>1801"
                         u"<TBODY class=order><BR>实付款： <STRONG>139</STRONG></TBODY></BODY>"_s;
    const ParsedOrder parsed = ParseOrderDetail(page, Side::Bought, mallMarker);
    QVERIFY(parsed.problem.contains(u"<SPAN class=order-num>"_s));
    QVERIFY(parsed.problem.contains(u"</SPAN>"_s));
}

void TestDetailParser::characterReferencesAreDecoded()
{
    const QString page =
        u"<BODY><A class=user-nick href=\"x\">买家&amp;小王</A>"
        u"<DIV class=logistics-list><DL><DT>物流公司：</DT><DD>A&amp;B快递</DD>"
        u"<DT>运单号码：</DT><DD><SPAN class=log-id>YT&amp;lt;1</SPAN></DD></DL></DIV>"
        u"<DIV class=tabs-panels><DL><DT>收货地址： "
        u"</DT><DD>王&lt;b&gt;五&lt;/b&gt;，138，010，路&nbsp;1号，1"
        u"</DD></DL><DIV class=misc-info><DL><DT>订单编号：</DT><DD>1</DD></DL></DIV>"
        u"<!-- end order-info --></DIV></BODY>"_s;
    const OrderRecord order = ParseOrderDetail(page, Side::Bought, mallMarker).order;
    QCOMPARE(order.nick, u"买家&小王"_s);
    QCOMPARE(order.logistics_company, u"A&B快递"_s);
    QCOMPARE(order.logistics_id, u"YT&lt;1"_s); // decoded once
    QCOMPARE(order.addr, u"王<b>五</b>，138，010，路\u00a01号，1"_s);
    QCOMPARE(order.receiver_name, u"王<b>五</b>"_s);

    // The mall writes the other party's nickname as an attribute, quoted when it must be.
    const QString mall =
        u"<BODY><A title=天猫tmall.com href=\"/\">天猫</A>"
        u"<SPAN class=short-dd-nick title=\"店 &amp;&quot;小二\">x</SPAN></BODY>"_s;
    QCOMPARE(ParseOrderDetail(mall, Side::Bought, mallMarker).order.seller_nick, u"店 &\"小二"_s);
}

void TestDetailParser::loginPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("login");

    QTest::newRow("login form") << u"<BODY><FORM><INPUT name=TPL_username></FORM></BODY>"_s << true;
    QTest::newRow("hidden session message")
        << u"<BODY><DIV style=\"DISPLAY: none\" id=J_Message class=\"login-msg msg\"></DIV></BODY>"_s
        << true;
    QTest::newRow("session message shown")
        << u"<BODY><DIV id=J_Message class=\"login-msg msg\"><P>请重新登录</P></DIV></BODY>"_s
        << true;
    QTest::newRow("busy notice") << u"<BODY><H2>系统繁忙，请稍后再试。</H2></BODY>"_s << false;
    QTest::newRow("order page") << pageFile(u"marketplace_sold.txt"_s) << false;
}

void TestDetailParser::loginPages()
{
    QFETCH(QString, page);
    QFETCH(bool, login);
    QCOMPARE(IsLoginPage(page), login);
}

void TestDetailParser::browserErrorPage()
{
    QVERIFY(IsBrowserErrorPage(u"<BODY><H1>此程序无法显示网页</H1></BODY>"_s));
}

void TestDetailParser::summaryLine()
{
    const OrderRecord order =
        ParseOrderDetail(pageFile(u"marketplace_sold.txt"_s), Side::Sold, mallMarker).order;
    QCOMPARE(OrderSummaryLine(order),
             u"订单类型:0|买家昵称:O'Brien|订单状态：买家已付款，等待卖家发货|订单号：190000000001|"
             u"成交时间：2013-05-04 12:30:00|金额(含运费)：88.00|运费：8.00|发货时间：|"
             u"发货方式：快递|物流公司：—|运单号码：—|"
             u"收货地址：王五，13700137000，上海市 浦东新区 世纪大道 1号\"南楼\"，200120|"
             u"卖家昵称：好货小铺|收货人：王五|手机：13700137000|电话：|"_s);
}

QTEST_GUILESS_MAIN(TestDetailParser)
#include "tst_detailparser.moc"
