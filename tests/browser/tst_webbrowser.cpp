#include "support/browserfixture.h"
#include "support/simulator.h"
#include "textutil/programclosing.h"

#include <QHttpServer>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

// The browser operations through the real engine against the in-process marketplace simulator.
class TestWebBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void nothingBeforeTheFirstDocument();
    void navigateCompletesWithDocument();
    void postBodyArrivesIntact();
    void busyAtOnceAfterNavigate();
    void cancelEndsTheWait_data();
    void cancelEndsTheWait();
    void closingEndsTheWaitForASlowPage();
    void pageScriptsStillAnswerWhileTheProgramCloses();
    void documentCompleteHandlersMayUseTheBrowser();
    void errorPage_data();
    void errorPage();
    void sessionCookiesGoneAfterEndBrowserSession();
    void sourceIsTheBytesTheServerSent_data();
    void sourceIsTheBytesTheServerSent();
    void navigatedDocumentKeepsNoBytes();
    void openedPageGoesWithTheLoginAndFollowsRedirects();
    void cookiesAnOpenedPageSetsReachThePages();
    void pageTooLargeForContentIsWrittenWhole();
    void openThatGetsNoAnswerShowsTheErrorPage_data();
    void openThatGetsNoAnswerShowsTheErrorPage();
    void openOfAnAnswerCutShortKeepsNoBytes();
    void fetchGivesTheBytesAndLeavesTheDocument();
    void pageTextOfOtherMarkup();
    void linksReadInOnePassAndClicked();
    void elementAccessByNameIdAndTag();
    void selectOptionByValue_data();
    void selectOptionByValue();
    void clickSubmittingByScriptMakesTheWaitSeeTheNextPage();
    void pageDialogsGoToTheTrace();
    void pageWithoutAViewRunsAsAShownOne();
    void browserVersionIsTheEngines();

private:
    [[nodiscard]] QString at(const QString &path) const { return m_simulator->origin() + path; }
    void load(WebBrowser &browser, const QString &url);
    void open(WebBrowser &browser, const QString &url);
    void logIn(WebBrowser &browser, const QString &name, const QString &password);

    std::unique_ptr<BrowserFixture> m_fixture;
    std::unique_ptr<MarketSimulator> m_simulator;
    std::unique_ptr<WebBrowser> m_browser;
    std::unique_ptr<WebBrowser> m_otherBrowser;
    std::optional<QHttpServerResponder> m_heldResponder;
    // The page /test/source serves, never to be kept, and how often it was asked for.
    QByteArray m_sourceBytes;
    QByteArray m_sourceType;
    int m_sourceRequests = 0;
};

void TestWebBrowser::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    // A page that never answers: the test cancels the wait for it.
    m_simulator->server().route(u"/test/never-answers"_s, [this](const QHttpServerRequest &,
                                                                 QHttpServerResponder &&responder) {
        m_heldResponder.emplace(std::move(responder));
        QMetaObject::invokeMethod(&m_fixture->progress, &ProgressPanel::cancel,
                                  Qt::QueuedConnection);
    });
    m_simulator->server().route(
        u"/test/source"_s, [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            ++m_sourceRequests;
            responder.write(m_sourceBytes, {{"Content-Type", m_sourceType},
                                            {"Cache-Control", "no-store"},
                                            {"Set-Cookie", "opened=1; Path=/"}});
        });
    m_fixture = std::make_unique<BrowserFixture>();
    m_browser = m_fixture->makeBrowser(u"_WebBrowserSource"_s);
    m_otherBrowser = m_fixture->makeBrowser(u"_WebBrowserGet"_s);
}

void TestWebBrowser::init()
{
    ProgramClosing::resetForTesting();
    m_simulator->marketplace().reset();
    m_fixture->progress.clearCancelRequested();
}

void TestWebBrowser::cleanupTestCase()
{
    m_browser.reset();
    m_otherBrowser.reset();
    m_fixture.reset();
    m_heldResponder.reset();
    m_simulator.reset();
}

void TestWebBrowser::load(WebBrowser &browser, const QString &url)
{
    browser.Navigate(url);
    browser.WaitForDocument();
    QCOMPARE(browser.ReadyState(), int(WebBrowser::Complete));
}

void TestWebBrowser::open(WebBrowser &browser, const QString &url)
{
    browser.Open(url);
    QVERIFY(browser.Busy());
    browser.WaitForDocument();
    QCOMPARE(browser.ReadyState(), int(WebBrowser::Complete));
}

void TestWebBrowser::logIn(WebBrowser &browser, const QString &name, const QString &password)
{
    const QString body = u"TPL_username=%1&TPL_password=%2"_s.arg(name, password);
    browser.Navigate2(at(u"/member/login.jhtml"_s), body.toUtf8());
    browser.WaitForDocument();
    QVERIFY(browser.LocationURL().endsWith(u"/my_taobao.htm"_s));
}

void TestWebBrowser::documentCompleteHandlersMayUseTheBrowser()
{
    // As the login does: the handler reads the page, and a slot it queues reads it again.
    QString sourceInHandler;
    QString sourceQueued;
    const QMetaObject::Connection handler =
        connect(m_browser.get(), &WebBrowser::OnDocumentComplete, this, [&] {
            sourceInHandler = m_browser->GetDocumentSource();
            QMetaObject::invokeMethod(
                this, [&] { sourceQueued = m_browser->GetDocumentSource(); }, Qt::QueuedConnection);
        });
    m_browser->Navigate(at(u"/member/login.jhtml"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!sourceQueued.isEmpty(), 30000);
    disconnect(handler);
    QVERIFY(sourceInHandler.contains(u"TPL_username"_s));
    QCOMPARE(sourceQueued, sourceInHandler);
}

void TestWebBrowser::nothingBeforeTheFirstDocument()
{
    const std::unique_ptr<WebBrowser> fresh = m_fixture->makeBrowser(u"_WebBrowserSend"_s);
    QVERIFY(!fresh->Busy());
    QCOMPARE(fresh->ReadyState(), int(WebBrowser::Uninitialized));
    QVERIFY(fresh->Document().isNull());
    QVERIFY(fresh->GetDocumentSource().isEmpty());
}

void TestWebBrowser::navigateCompletesWithDocument()
{
    QSignalSpy completed(m_browser.get(), &WebBrowser::OnDocumentComplete);
    const QString url = at(u"/member/login.jhtml?style=mini"_s);
    load(*m_browser, url);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.constFirst().constFirst().toString(), url);
    const HtmlDocument document = m_browser->Document();
    QVERIFY(document);
    QVERIFY(document.PageText().startsWith(u"<BODY>"_s));
    QVERIFY(document.PageText().contains(
        u"<DIV style=\"DISPLAY: none\" id=J_Message class=\"login-msg msg\">"_s));
    QVERIFY(m_browser->GetDocumentSource().contains(u"TPL_username"_s));
    // The engine may ask for more after the page (its icon, say): look for the page's request.
    const auto &requests = m_simulator->marketplace().requests();
    const auto page = std::find_if(requests.crbegin(), requests.crend(), [](const SimRequest &r) {
        return r.path == u"/member/login.jhtml";
    });
    QVERIFY(page != requests.crend());
    QCOMPARE(page->method, u"GET"_s);
    QCOMPARE(page->query, u"style=mini"_s);
}

void TestWebBrowser::postBodyArrivesIntact()
{
    const QByteArray body =
        "event_submit_do_query=1&closeorder_flag=1&isArchive=false&sellerNumID=100000001"
        "&bizOrderTimeBegin=2024-03-01&bizOrderHourBegin=00&buyerNick=&auctionStatus=ALL"
        "&shopName=All&action=itemlist%2FQueryAction&pageNum=2";
    m_browser->Navigate2(at(u"/member/login.jhtml"_s), body);
    m_browser->WaitForDocument();
    QCOMPARE(m_browser->ReadyState(), int(WebBrowser::Complete));

    const SimRequest &request = m_simulator->marketplace().requests().constLast();
    QCOMPARE(request.method, u"POST"_s);
    QCOMPARE(request.path, u"/member/login.jhtml"_s);
    QCOMPARE(request.body, body);
    QCOMPARE(request.contentType, u"application/x-www-form-urlencoded"_s);
}

void TestWebBrowser::busyAtOnceAfterNavigate()
{
    load(*m_browser, at(u"/member/login.jhtml"_s));
    m_browser->Navigate(at(u"/my_taobao.htm"_s));
    // The previous page is complete, but the wait must not take it for the new one.
    QVERIFY(m_browser->Busy());
    QVERIFY(m_browser->ReadyState() != WebBrowser::Complete);
    m_browser->WaitForDocument();
    QVERIFY(m_browser->LocationURL().contains(u"/member/login.jhtml"_s)); // redirected, no session
    QCOMPARE(m_simulator->marketplace().requests().constLast().path, u"/member/login.jhtml"_s);
    QVERIFY(m_simulator->marketplace().requests().at(1).path == u"/my_taobao.htm"_s);
}

void TestWebBrowser::cancelEndsTheWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("navigated") << u"navigated"_s;
    QTest::newRow("opened, its bytes fetched once") << u"opened"_s;
    QTest::newRow("fetched without a document") << u"fetched"_s;
}

void TestWebBrowser::cancelEndsTheWait()
{
    QFETCH(QString, how);
    const QString url = at(u"/test/never-answers"_s);
    if (how == u"fetched"_s) {
        const DocumentSource fetched = m_browser->Fetch(url);
        QVERIFY(m_fixture->progress.cancelRequested());
        QCOMPARE(fetched.error, u"已取消"_s);
    } else {
        if (how == u"opened"_s)
            m_browser->Open(url);
        else
            m_browser->Navigate(url);
        m_browser->WaitForDocument();
        QVERIFY(m_fixture->progress.cancelRequested());
        QVERIFY(m_browser->Busy());
        QVERIFY(m_browser->ReadyState() != WebBrowser::Complete);
        QVERIFY(!m_browser->Document().Source().isRead());
    }

    // The browser goes on to the next page normally.
    m_fixture->progress.clearCancelRequested();
    load(*m_browser, at(u"/member/login.jhtml"_s));
}

void TestWebBrowser::closingEndsTheWaitForASlowPage()
{
    m_simulator->marketplace().addSlowPage(u"/trade/itemlist/listBoughtItems.htm"_s);
    m_browser->Navigate(at(u"/trade/itemlist/listBoughtItems.htm"_s));
    QTimer closing;
    connect(&closing, &QTimer::timeout, this, [this] {
        if (m_simulator->marketplace().firstSlowRequestAt() > 0)
            ProgramClosing::begin();
    });
    closing.start(20);
    m_browser->WaitForDocument();
    QVERIFY(ProgramClosing::isClosing());
    QVERIFY(m_browser->Busy());
    // Every run reads the closing as a cancel.
    QVERIFY(m_fixture->progress.cancelRequested());
    // A wait that begins while the program closes returns at once.
    m_otherBrowser->Navigate(at(u"/member/login.jhtml"_s));
    m_otherBrowser->WaitForDocument();
    QVERIFY(m_otherBrowser->ReadyState() != WebBrowser::Complete);
}

void TestWebBrowser::pageScriptsStillAnswerWhileTheProgramCloses()
{
    load(*m_browser, at(u"/member/login.jhtml?style=mini"_s));
    ProgramClosing::begin();
    // A page that has arrived can still be read during the grace...
    QVERIFY(m_browser->Document().PageText().contains(u"TPL_username"_s));
    // ...and after it nothing waits for the engine any more.
    QTest::qSleep(ProgramClosing::scriptGraceMs + 100);
    QVERIFY(m_browser->Document().PageText().isEmpty());
}

void TestWebBrowser::errorPage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("errorText");

    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 freePort = closed.serverPort();
    closed.close();
    QTest::newRow("connection refused")
        << u"http://127.0.0.1:%1/member/login.jhtml"_s.arg(freePort) << u"(-102)"_s;
    QTest::newRow("non-loopback host refused by the switch")
        << u"https://login.taobao.com/member/login.jhtml?style=mini"_s << u"(-20)"_s;
}

void TestWebBrowser::errorPage()
{
    QFETCH(QString, url);
    QFETCH(QString, errorText);

    QSignalSpy completed(m_browser.get(), &WebBrowser::OnDocumentComplete);
    load(*m_browser, url);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.constFirst().constFirst().toString(), url);

    const QString pageText = m_browser->Document().PageText();
    QVERIFY(pageText.contains(u"此程序无法显示网页"_s));
    QVERIFY(pageText.contains(u"您可以尝试以下操作:"_s));
    QVERIFY2(pageText.contains(errorText), qPrintable(pageText));
    QVERIFY(m_browser->GetDocumentSource().contains(u"您可以尝试以下操作:"_s));
    QVERIFY(m_simulator->marketplace().requests().isEmpty());
}

void TestWebBrowser::sessionCookiesGoneAfterEndBrowserSession()
{
    logIn(*m_browser, u"buyer01"_s, u"buy-secret-01"_s);

    // The other browser shares the login.
    load(*m_otherBrowser, at(u"/my_taobao.htm"_s));
    QCOMPARE(m_simulator->marketplace().requests().constLast().sessionAccount, u"buyer01"_s);
    QVERIFY(m_otherBrowser->Document().PageText().contains(u"欢迎回来，buyer01"_s));

    m_otherBrowser->EndBrowserSession();
    load(*m_browser, at(u"/my_taobao.htm"_s));
    const QList<SimRequest> &requests = m_simulator->marketplace().requests();
    const SimRequest &afterEnd = requests.at(requests.size() - 2); // before the redirect
    QCOMPARE(afterEnd.path, u"/my_taobao.htm"_s);
    QVERIFY(afterEnd.sessionAccount.isEmpty());
    QVERIFY(!afterEnd.cookieNames.contains(u"_sim_session"_s));
    QVERIFY(afterEnd.cookieNames.contains(u"tracknick"_s)); // a lasting cookie stays
    QVERIFY(m_browser->LocationURL().contains(u"/member/login.jhtml"_s));
}

void TestWebBrowser::sourceIsTheBytesTheServerSent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("characterSet"); // what the browser read the page in

    const QString page = u"<html><body><p>订单编号：<b>1001</b> 喆镕</p></body></html>"_s;
    QStringEncoder gbk("GBK");
    QTest::newRow("UTF-8") << page.toUtf8() << QByteArray("text/html; charset=utf-8") << u"UTF-8"_s;
    QTest::newRow("GBK") << QByteArray(gbk.encode(page)) << QByteArray("text/html; charset=GBK")
                         << u"GBK"_s;
    QTest::newRow("UTF-8 labelled GBK")
        << page.toUtf8() << QByteArray("text/html; charset=gbk") << u"GBK"_s;
    QTest::newRow("cut short") << page.toUtf8().left(40) << QByteArray("text/html; charset=utf-8")
                               << u"UTF-8"_s;
    QTest::newRow("empty") << QByteArray() << QByteArray("text/html") << QString(); // the default
}

void TestWebBrowser::sourceIsTheBytesTheServerSent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, characterSet);
    m_sourceBytes = bytes;
    m_sourceType = contentType;
    m_sourceRequests = 0;
    open(*m_browser, at(u"/test/source?row="_s + QString::fromLatin1(QTest::currentDataTag())));

    const DocumentSource source = m_browser->Document().Source();
    QVERIFY2(source.isRead(), qPrintable(source.error));
    QCOMPARE(source.bytes, bytes);
    QCOMPARE(source.contentType, contentType);
    if (!characterSet.isEmpty())
        QCOMPARE(source.characterSet.toUpper(), characterSet);
    // The page the server forbade keeping was asked for once: the document is built from the
    // bytes, which the document keeps.
    QCOMPARE(m_sourceRequests, 1);
    if (bytes.contains("1001"))
        QVERIFY(m_browser->Document().PageText().contains(u"<B>1001</B>"_s));
    QVERIFY(m_browser->LocationURL().contains(u"/test/source?row="_s));
}

void TestWebBrowser::navigatedDocumentKeepsNoBytes()
{
    m_sourceBytes = "<html><body>x</body></html>";
    m_sourceType = "text/html; charset=utf-8";
    open(*m_browser, at(u"/test/source"_s));
    QVERIFY(m_browser->Document().Source().isRead());

    // The engine's own navigation, and a page that replaces the document by itself, keep none.
    load(*m_browser, at(u"/test/source"_s));
    QVERIFY(!m_browser->Document().Source().isRead());
    open(*m_browser, at(u"/test/source"_s));
    m_browser->Document().execScript(u"location.href = '/member/login.jhtml';"_s);
    QTRY_VERIFY(m_browser->LocationURL().contains(u"/member/login.jhtml"_s));
    m_browser->WaitForDocument();
    const DocumentSource source = m_browser->Document().Source();
    QVERIFY(!source.isRead());
    QVERIFY(source.bytes.isEmpty());
}

void TestWebBrowser::openedPageGoesWithTheLoginAndFollowsRedirects()
{
    m_simulator->marketplace().setNoStore(true);
    // Signed out: the list redirects to the login page, which the document then is.
    QSignalSpy completed(m_browser.get(), &WebBrowser::OnDocumentComplete);
    open(*m_browser, at(u"/trade/itemlist/listBoughtItems.htm"_s));
    QVERIFY(m_browser->LocationURL().contains(u"/member/login.jhtml?style=mini"_s));
    QVERIFY(m_browser->Document().PageText().contains(u"TPL_username"_s));
    QCOMPARE(completed.count(), 1);
    QVERIFY(m_browser->Document().Source().bytes.contains("TPL_username"));

    // Signed in through the engine's pages, the list comes in the session, asked for once.
    logIn(*m_otherBrowser, u"buyer01"_s, u"buy-secret-01"_s);
    const QString list = at(u"/trade/itemlist/listBoughtItems.htm?pageNum=1"_s);
    open(*m_browser, list);
    QCOMPARE(m_simulator->marketplace().requests().constLast().sessionAccount, u"buyer01"_s);
    QCOMPARE(m_simulator->marketplace().requestCounts().value(
                 u"/trade/itemlist/listBoughtItems.htm?pageNum=1"_s),
             1);
    QCOMPARE(m_browser->LocationURL(), list);
    QVERIFY(m_browser->Document().PageText().contains(u"order-row"_s));
    // The engine's links of the document are the page's.
    const QList<HtmlLink> links = m_browser->Document().DocumentLinks();
    QVERIFY(std::any_of(links.cbegin(), links.cend(), [this](const HtmlLink &link) {
        return link.href.startsWith(at(u"/trade/detail/trade_item_detail.htm?bizOrderId="_s));
    }));

    // The session's end reaches the fetches at once.
    m_browser->EndBrowserSession();
    open(*m_browser, list);
    QVERIFY(m_browser->LocationURL().contains(u"/member/login.jhtml"_s));
    const QList<SimRequest> &requests = m_simulator->marketplace().requests();
    QVERIFY(!requests.at(requests.size() - 2).cookieNames.contains(u"_sim_session"_s));
}

void TestWebBrowser::cookiesAnOpenedPageSetsReachThePages()
{
    m_sourceBytes = "<html><body>x</body></html>";
    m_sourceType = "text/html; charset=utf-8";
    open(*m_browser, at(u"/test/source"_s));
    load(*m_otherBrowser, at(u"/member/login.jhtml"_s));
    QTRY_VERIFY(
        m_simulator->marketplace().requests().constLast().cookieNames.contains(u"opened"_s));
}

void TestWebBrowser::pageTooLargeForContentIsWrittenWhole()
{
    // Beyond what the engine takes as content at once (2 MiB of the percent-encoded bytes), in a
    // charset only the page's header names, with a script that runs.
    const QString page =
        u"<html><head><title>大</title></head><body><p id=first>订单编号：1001</p>"_s + u"<div>"_s +
        QString(1200000, u'喆') + u"</div>"_s +
        u"<script>document.getElementById('first').setAttribute('data-ran', "
        "location.pathname)</script><p id=last>结尾</p></body></html>"_s;
    QStringEncoder gbk("GBK");
    m_sourceBytes = gbk.encode(page);
    m_sourceType = "text/html; charset=GBK";
    m_sourceRequests = 0;
    const QString url = at(u"/test/source?large=1"_s);
    QSignalSpy completed(m_browser.get(), &WebBrowser::OnDocumentComplete);
    open(*m_browser, url);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(m_sourceRequests, 1);
    QCOMPARE(m_browser->LocationURL(), url);
    const HtmlDocument document = m_browser->Document();
    QCOMPARE(document.getElementById(u"first"_s).attribute(u"data-ran"_s), u"/test/source"_s);
    QCOMPARE(document.getElementById(u"last"_s).innerText(), u"结尾"_s);
    QVERIFY(document.PageText().contains(u"订单编号：1001"_s));
    const DocumentSource source = document.Source();
    QVERIFY2(source.isRead(), qPrintable(source.error));
    QCOMPARE(source.bytes, m_sourceBytes);
    QCOMPARE(source.characterSet.toUpper(), u"GBK"_s);
}

void TestWebBrowser::openThatGetsNoAnswerShowsTheErrorPage_data()
{
    errorPage_data();
}

void TestWebBrowser::openThatGetsNoAnswerShowsTheErrorPage()
{
    QFETCH(QString, url);

    QSignalSpy completed(m_browser.get(), &WebBrowser::OnDocumentComplete);
    open(*m_browser, url);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.constFirst().constFirst().toString(), url);
    const QString pageText = m_browser->Document().PageText();
    QVERIFY(pageText.contains(u"此程序无法显示网页"_s));
    QVERIFY(pageText.contains(u"您可以尝试以下操作:"_s));
    QVERIFY(!m_browser->Document().Source().isRead());
    QVERIFY(m_simulator->marketplace().requests().isEmpty());
}

// A server that drops the connection in the middle of the page: what came is no page, not even one
// its readers could judge as cut, and the error page says why.
void TestWebBrowser::openOfAnAnswerCutShortKeepsNoBytes()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [&server] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: 4000\r\n\r\n<html><body>订单号: 1001</body></html>");
            socket->flush();
            socket->disconnectFromHost();
        });
    });
    const QString url = u"http://127.0.0.1:%1/trade/detail.htm"_s.arg(server.serverPort());

    open(*m_browser, url);
    QVERIFY(!m_browser->Document().Source().isRead());
    QVERIFY(m_browser->Document().PageText().contains(u"此程序无法显示网页"_s));
    QVERIFY(!m_browser->Document().PageText().contains(u"1001"_s));
    const DocumentSource fetched = m_browser->Fetch(url);
    QVERIFY(!fetched.isRead());
}

void TestWebBrowser::fetchGivesTheBytesAndLeavesTheDocument()
{
    load(*m_browser, at(u"/member/login.jhtml?style=mini"_s));
    m_sourceBytes = "{\"isSuccess\":\"true\"}";
    m_sourceType = "application/json;charset=GBK";
    m_sourceRequests = 0;
    const DocumentSource answer = m_browser->Fetch(at(u"/test/source?track=1"_s));
    QVERIFY2(answer.isRead(), qPrintable(answer.error));
    QCOMPARE(answer.bytes, m_sourceBytes);
    QCOMPARE(answer.contentType, m_sourceType);
    QCOMPARE(m_sourceRequests, 1);
    QVERIFY(m_browser->LocationURL().contains(u"/member/login.jhtml?style=mini"_s));
    QVERIFY(!m_browser->Busy());

    // A cancel ends the wait for an answer that does not come.
    m_simulator->marketplace().addSlowPage(u"/test/source"_s);
    QTimer::singleShot(200, &m_fixture->progress, &ProgressPanel::cancel);
    QVERIFY(!m_browser->Fetch(at(u"/test/source?track=2"_s)).isRead());
    QVERIFY(m_fixture->progress.cancelRequested());
}

void TestWebBrowser::pageTextOfOtherMarkup()
{
    load(*m_browser, at(u"/member/login.jhtml"_s));
    const QString text =
        m_browser->Document().PageTextOf(u"<html><body><div class=\"a b\" id=x><strong>13"_s);
    QCOMPARE(text, u"<BODY><DIV class=\"a b\" id=x><STRONG>13</STRONG></DIV></BODY>"_s);
    // The document itself is unchanged.
    QVERIFY(m_browser->Document().PageText().contains(u"TPL_username"_s));
}

void TestWebBrowser::linksReadInOnePassAndClicked()
{
    logIn(*m_browser, u"seller01"_s, u"sell-secret-01"_s);
    const QList<HtmlLink> links = m_browser->Document().DocumentLinks();
    QCOMPARE(links.size(), 2);
    QCOMPARE(links.at(0).href, at(u"/my_taobao.htm"_s));
    QCOMPARE(links.at(0).outerText, u"seller01"_s);
    QCOMPARE(links.at(1).href, at(u"/member/logout.jhtml"_s));
    QCOMPARE(links.at(1).innerText, u"退出"_s);

    links.at(1).click();
    m_browser->WaitForDocument();
    QVERIFY(m_browser->LocationURL().contains(u"/member/login.jhtml"_s));
    QCOMPARE(m_simulator->marketplace().sessionCount(), 0);
}

void TestWebBrowser::elementAccessByNameIdAndTag()
{
    load(*m_browser, at(u"/member/login.jhtml?style=mini"_s));
    const HtmlDocument document = m_browser->Document();

    QCOMPARE(document.elementByName(u"TPL_username"_s).attribute(u"id"_s), u"TPL_username_1"_s);
    QCOMPARE(document.elementByName(u"J_SafeLoginCheck"_s).attribute(u"type"_s), u"checkbox"_s);
    QVERIFY(document.elementByName(u"TPL_nothing"_s).isNull());
    QVERIFY(document.getElementById(u"TPL_username"_s).isNull()); // a name, not an id

    const QList<TaggedElement> buttons = document.getElementsByTagName(u"Button"_s);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.constFirst().outerHTML,
             u"<BUTTON type=button id=J_SubmitStatic class=J_Submit onclick=submitStaticForm()>"
             "登 录</BUTTON>"_s);

    // The safe-login switch: set checked, then a click turns it off and shows the password field.
    const HtmlElement safeLogin = document.getElementById(u"J_SafeLoginCheck"_s);
    safeLogin.setAttribute(u"checked"_s, u"true"_s);
    safeLogin.click();
    const HtmlElement password = document.elementByName(u"TPL_password"_s);
    QVERIFY(!password.outerHTML().contains(u"disabled"_s));

    const HtmlElement name = document.elementByName(u"TPL_username"_s);
    name.setValue(u"buyer01"_s);
    password.setValue(u"buy-secret-01"_s);
    document.getElementById(u"J_SubmitStatic"_s).click();
    m_browser->WaitForDocument();
    QVERIFY(m_browser->LocationURL().endsWith(u"/my_taobao.htm"_s));
    // An element of a document that is gone does nothing.
    QVERIFY(name.outerHTML().isEmpty());
}

void TestWebBrowser::selectOptionByValue_data()
{
    QTest::addColumn<QString>("selectId");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("selectedAfter");

    QTest::newRow("first option of that value") << u"logis:LeSelector"_s << u"7"_s << 1 << u"7"_s;
    QTest::newRow("value compared exactly") << u"logis:LeSelector"_s << u"7 "_s << -1 << u""_s;
    QTest::newRow("no such select") << u"logis:missing"_s << u"7"_s << -1 << u"1"_s;
    QTest::newRow("not a select element") << u"logis:other"_s << u"7"_s << -1 << u"1"_s;
}

void TestWebBrowser::selectOptionByValue()
{
    QFETCH(QString, selectId);
    QFETCH(QString, value);
    QFETCH(int, index);
    QFETCH(QString, selectedAfter);

    load(*m_browser, dataPage(u"<select id=\"logis:LeSelector\"><option value=\"1\">A</option>"
                              "<option value=\"7\">B</option><option value=\"7\">C</option>"
                              "</select><input id=\"logis:other\">"_s));
    const HtmlDocument document = m_browser->Document();
    QCOMPARE(document.SelectOptionByValue(selectId, value), index);
    document.execScript(u"var s = document.getElementById('logis:LeSelector');"
                        "s.setAttribute('data-chosen', s.value);"_s);
    QCOMPARE(document.getElementById(u"logis:LeSelector"_s).attribute(u"data-chosen"_s),
             selectedAfter);
}

void TestWebBrowser::clickSubmittingByScriptMakesTheWaitSeeTheNextPage()
{
    // As on the consign page: the confirm button asks confirm(), which the program replaced by
    // a function that submits the order form.
    const QString page =
        u"<form name=\"orderForm\" method=\"post\" action=\"%1\">"
        "<input type=\"hidden\" name=\"TPL_username\" value=\"buyer01\">"
        "<input type=\"hidden\" name=\"TPL_password\" value=\"buy-secret-01\"></form>"
        "<button class=\"confirm small-btn\" onclick=\"onsubmitForm()\">确定</button>"
        "<script>function onsubmitForm() { if (confirm('发货?')) {} }</script>"_s.arg(
            at(u"/member/login.jhtml"_s));
    for (int round = 0; round < 3; ++round) {
        load(*m_browser, dataPage(page));
        const HtmlDocument document = m_browser->Document();
        document.execScript(u"window.confirm=function(){document.orderForm.submit();}"_s);
        const QList<TaggedElement> buttons = document.getElementsByTagName(u"Button"_s);
        QCOMPARE(buttons.constFirst().outerHTML,
                 u"<BUTTON class=\"confirm small-btn\" onclick=onsubmitForm()>确定</BUTTON>"_s);
        buttons.constFirst().element.click();
        m_browser->WaitForDocument();
        QVERIFY2(m_browser->LocationURL().endsWith(u"/my_taobao.htm"_s),
                 qPrintable(m_browser->LocationURL()));
    }
}

void TestWebBrowser::pageDialogsGoToTheTrace()
{
    load(*m_browser, dataPage(u"<script>alert('订单已提交'); var answer = confirm('确定?');"
                              "document.title = String(answer);</script>"_s));
    const QStringList &lines = m_fixture->trace.lines();
    QVERIFY(lines.contains(u"alert:订单已提交"_s));
    QVERIFY(lines.contains(u"confirm:确定?"_s));
    QVERIFY(m_browser->GetDocumentSource().contains(u"<title>false</title>"_s));
}

void TestWebBrowser::pageWithoutAViewRunsAsAShownOne()
{
    // No view shows the browsers' pages here; a page taken for hidden would have its script
    // timers held to one run a second, and the engine would recommend freezing it.
    load(*m_browser, dataPage(u"<p>x</p>"_s));
    m_browser->Document().execScript(u"document.title = document.visibilityState;"_s);
    QVERIFY(m_browser->GetDocumentSource().contains(u"<title>visible</title>"_s));
    QCOMPARE(m_browser->page()->lifecycleState(), QWebEnginePage::LifecycleState::Active);
    QCOMPARE(m_browser->page()->recommendedState(), QWebEnginePage::LifecycleState::Active);
}

void TestWebBrowser::browserVersionIsTheEngines()
{
    const QString version = GetBrowserVersion();
    QVERIFY(!version.isEmpty());
    QVERIFY(version != u"9.0000"_s && version != u"10.0000"_s);
}

QTEST_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"
