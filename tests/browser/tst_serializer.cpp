#include "support/browserfixture.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The page text every page marker is written against, through the real engine: modern markup in,
// the markers' form out.
class TestSerializer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageText_data();
    void pageText();
    void outerHtmlOfOneElement();
    void attributesSetByScriptFollowDocumentOrder();

private:
    [[nodiscard]] QString loadAndReadBody(const QString &bodyMarkup);

    std::unique_ptr<BrowserFixture> m_fixture;
    std::unique_ptr<WebBrowser> m_browser;
};

void TestSerializer::initTestCase()
{
    m_fixture = std::make_unique<BrowserFixture>();
    m_browser = m_fixture->makeBrowser(u"_WebBrowserGet"_s);
}

void TestSerializer::cleanupTestCase()
{
    m_browser.reset();
    m_fixture.reset();
}

QString TestSerializer::loadAndReadBody(const QString &bodyMarkup)
{
    m_browser->Navigate(dataPage(u"<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                 "<title>t</title></head><body>"_s +
                                 bodyMarkup + u"</body></html>"_s));
    m_browser->WaitForDocument();
    const HtmlDocument document = m_browser->Document();
    return document ? document.PageText() : u"(no document)"_s;
}

void TestSerializer::pageText_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("expected");

    QTest::newRow("simple class value is bare")
        << u"<div class=\"logistics-list\"></div>"_s << u"<DIV class=logistics-list></DIV>"_s;
    QTest::newRow("value with blanks keeps its quotes")
        << u"<ul><li class=\" current \">x</li></ul>"_s
        << u"<UL><LI class=\" current \">x</LI></UL>"_s;
    QTest::newRow("two blanks inside the value")
        << u"<ul><li class=\"last  current \">x</li></ul>"_s
        << u"<UL><LI class=\"last  current \">x</LI></UL>"_s;
    QTest::newRow("button with script handler")
        << u"<button class=\"confirm small-btn\" onclick=\"onsubmitForm()\">确定</button>"_s
        << u"<BUTTON class=\"confirm small-btn\" onclick=onsubmitForm()>确定</BUTTON>"_s;
    QTest::newRow("style as declarations with upper-case names")
        << u"<div style=\"display:none\" id=\"J_Message\" class=\"login-msg msg\"></div>"_s
        << u"<DIV style=\"DISPLAY: none\" id=J_Message class=\"login-msg msg\"></DIV>"_s;
    QTest::newRow("several style declarations")
        << u"<p style=\"color:red;font-weight : bold;\">a</p>"_s
        << u"<P style=\"COLOR: red; FONT-WEIGHT: bold\">a</P>"_s;
    QTest::newRow("data attribute always quoted")
        << u"<span data-nick=\"seller01\" class=\"nick\">n</span>"_s
        << u"<SPAN data-nick=\"seller01\" class=nick>n</SPAN>"_s;
    QTest::newRow("empty and boolean values quoted")
        << u"<input type=\"checkbox\" checked value=\"\">"_s
        << u"<INPUT type=checkbox checked=\"\" value=\"\">"_s;
    QTest::newRow("void elements have no end tag")
        << u"a<br>b<img src=\"a.png\"><hr>"_s << u"a<BR>b<IMG src=a.png><HR>"_s;
    QTest::newRow("text escapes as the engine writes them")
        << u"a &amp; b &lt;c&gt; d&nbsp;e \"q\""_s << u"a &amp; b &lt;c&gt; d&nbsp;e \"q\""_s;
    QTest::newRow("comments as the document holds them")
        << u"<div>x</div><!-- end order-info -->"_s << u"<DIV>x</DIV><!-- end order-info -->"_s;
    QTest::newRow("table with body and cells")
        << u"<table><tbody class=\"order\"><tr><td class=\"label\">运送方式：</td><td>快递</td>"
           "</tr></tbody></table>"_s
        << u"<TABLE><TBODY class=order><TR><TD class=label>运送方式：</TD><TD>快递</TD></TR>"
           "</TBODY></TABLE>"_s;
    QTest::newRow("table body added by the parser")
        << u"<table><tr><td>1</td></tr></table>"_s
        << u"<TABLE><TBODY><TR><TD>1</TD></TR></TBODY></TABLE>"_s;
    QTest::newRow("value with equals sign and ampersand")
        << u"<a href=\"/list?a=1&amp;b=2\">l</a>"_s << u"<A href=\"/list?a=1&amp;b=2\">l</A>"_s;
    QTest::newRow("value with quotes")
        << u"<span title='say \"hi\"'>s</span><span title=\"it's\">t</span>"_s
        << u"<SPAN title=\"say &quot;hi&quot;\">s</SPAN><SPAN title=\"it's\">t</SPAN>"_s;
    QTest::newRow("value with angle brackets or backquote")
        << u"<i title=\"a&lt;b\"></i><i title=\"a`b\"></i><i title=\"a&gt;b\"></i>"_s
        << u"<I title=\"a<b\"></I><I title=\"a`b\"></I><I title=\"a>b\"></I>"_s;
    QTest::newRow("non-ASCII value is bare") << u"<a title=\"天猫tmall.com\" href=\"#\">t</a>"_s
                                             << u"<A title=天猫tmall.com href=#>t</A>"_s;
    QTest::newRow("attribute names as the parser lower-cases them")
        << u"<DIV CLASS=\"x\" ID=\"y\">z</DIV>"_s << u"<DIV class=x id=y>z</DIV>"_s;
    QTest::newRow("script text stays raw") << u"<script>if (1 < 2 && 3 > 2) {}</script>"_s
                                           << u"<SCRIPT>if (1 < 2 && 3 > 2) {}</SCRIPT>"_s;
    QTest::newRow("mall nickname marker")
        << u"<a class=\"j_UserNick sn-user-nick\" title=\"buyer01\" href=\"#\">buyer01</a>"_s
        << u"<A class=\"j_UserNick sn-user-nick\" title=buyer01 href=#>buyer01</A>"_s;
    QTest::newRow("blanks between elements kept")
        << u"<span class=\"label\">订单编号：</span> <span class=\"order-num\">123</span>"_s
        << u"<SPAN class=label>订单编号：</SPAN> <SPAN class=order-num>123</SPAN>"_s;
    QTest::newRow("sold pager item")
        << u"<ul><li class=\"next-page disabled\"><a>下一页</a></li></ul>"_s
        << u"<UL><LI class=\"next-page disabled\"><A>下一页</A></LI></UL>"_s;
}

void TestSerializer::pageText()
{
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    QCOMPARE(loadAndReadBody(markup), u"<BODY>"_s + expected + u"</BODY>"_s);
}

void TestSerializer::outerHtmlOfOneElement()
{
    QVERIFY(!loadAndReadBody(u"<div id=\"outer\" class=\"tabs-panels\"><dl><dt>订单编号：</dt>"
                             "<dd>1001</dd></dl></div>"_s)
                 .isEmpty());
    const HtmlElement element = m_browser->Document().getElementById(u"outer"_s);
    QVERIFY(element);
    QCOMPARE(element.outerHTML(),
             u"<DIV id=outer class=tabs-panels><DL><DT>订单编号：</DT><DD>1001</DD></DL></DIV>"_s);
    QCOMPARE(element.innerText(), u"订单编号：\n1001"_s);
}

void TestSerializer::attributesSetByScriptFollowDocumentOrder()
{
    QVERIFY(!loadAndReadBody(
                 u"<span id=\"s\" class=\"a\"></span>"
                 "<script>var s = document.getElementById('s'); s.setAttribute('title', 'x');"
                 "s.style.display = 'none';</script>"_s)
                 .isEmpty());
    const HtmlElement span = m_browser->Document().getElementById(u"s"_s);
    QCOMPARE(span.outerHTML(), u"<SPAN id=s class=a title=x style=\"DISPLAY: none\"></SPAN>"_s);
}

QTEST_MAIN(TestSerializer)
#include "tst_serializer.moc"
