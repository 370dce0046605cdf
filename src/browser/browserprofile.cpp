#include "browser/browserprofile.h"

#include "browser/browserpage.h"
#include "browser/browserscripts.h"
#include "textutil/programclosing.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

using namespace Qt::StringLiterals;

namespace {

bool isLoopbackHost(const QString &host)
{
    return host.isEmpty() || host == u"localhost"_s || QHostAddress(host).isLoopback();
}

class LoopbackOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!isLoopbackHost(info.requestUrl().host()))
            info.block(true);
    }
};

// A cookie on a host no page ever asks for. Setting it after the deletion and waiting until the
// store reports it tells that the deletion before it is done: the store works in order.
const QUrl sessionEndMarkerUrl(u"http://session-end.invalid/"_s);
const QByteArray sessionEndMarkerName = "dorrik-session-end";

// The store answers within milliseconds; the limit only keeps a broken engine from hanging the
// program.
constexpr int sessionEndLimitMs = 5000;

} // namespace

// The shared store's cookies for the fetches outside the pages. The store reports every cookie it
// takes and drops; what an answer to a fetch sets goes into the store too, which decides on it as
// for a page (an expired cookie deletes its namesake) and reports back.
class ProfileCookieJar : public QNetworkCookieJar
{
public:
    ProfileCookieJar(QWebEngineCookieStore &store, QObject *parent)
        : QNetworkCookieJar(parent)
        , m_store(store)
    {
        connect(&store, &QWebEngineCookieStore::cookieAdded, this,
                [this](const QNetworkCookie &cookie) { insertCookie(cookie); });
        connect(&store, &QWebEngineCookieStore::cookieRemoved, this,
                [this](const QNetworkCookie &cookie) { deleteCookie(cookie); });
    }

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        const bool taken = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
        for (const QNetworkCookie &cookie : cookies)
            m_store.setCookie(cookie, url);
        return taken;
    }

    // The store reports its deletions later; the next fetch must already go without them.
    void dropSessionCookies()
    {
        QList<QNetworkCookie> lasting = allCookies();
        lasting.removeIf([](const QNetworkCookie &cookie) { return cookie.isSessionCookie(); });
        setAllCookies(lasting);
    }

private:
    QWebEngineCookieStore &m_store;
};

BrowserOptions BrowserOptions::fromEnvironment()
{
    BrowserOptions options;
    options.loopbackOnly = qEnvironmentVariableIntValue("DORRIK_LOOPBACK_ONLY") == 1;
    return options;
}

BrowserProfile::BrowserProfile(BrowserOptions options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_profile(new QWebEngineProfile(this))
{
    QWebEngineSettings *settings = m_profile->settings();
    // A failed navigation shows the layer's own error page instead (WebBrowser).
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false); // nobody sees them
    m_profile->setHttpAcceptLanguage(u"zh-CN,zh;q=0.9"_s);

    if (m_options.loopbackOnly) {
        m_interceptor = std::make_unique<LoopbackOnlyInterceptor>();
        m_profile->setUrlRequestInterceptor(m_interceptor.get());
    }

    QWebEngineScript bridge;
    bridge.setName(QString::fromLatin1(BrowserScripts::bridgeName));
    bridge.setSourceCode(BrowserScripts::bridgeSource());
    bridge.setWorldId(QWebEngineScript::ApplicationWorld);
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setRunsOnSubFrames(false);
    m_profile->scripts()->insert(bridge);

    connect(m_profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
            [this] { m_cookieSeen = true; });
    m_network = new QNetworkAccessManager(this);
    m_cookieJar = new ProfileCookieJar(*m_profile->cookieStore(), m_network);
    m_network->setCookieJar(m_cookieJar);
}

BrowserProfile::~BrowserProfile()
{
    for (const QPointer<QWebEnginePage> &page : std::as_const(m_pages))
        delete page.data();
    delete m_network; // its cookie jar holds on to the profile's store
    delete m_profile;
    m_profile = nullptr;
}

BrowserPage *BrowserProfile::createPage(DebugTrace &trace, QObject *parent)
{
    auto *page = new BrowserPage(m_profile, trace, parent);
    m_pages.removeAll(nullptr);
    m_pages.append(page);
    return page;
}

bool BrowserProfile::allowsRequestTo(const QUrl &url) const
{
    return !m_options.loopbackOnly || isLoopbackHost(url.host());
}

void BrowserProfile::EndBrowserSession()
{
    QWebEngineCookieStore *store = m_profile->cookieStore();
    store->deleteSessionCookies();
    m_cookieJar->dropSessionCookies();
    if (!m_cookieSeen)
        return; // the store has never held a cookie: nothing to wait for

    const QByteArray markerValue = QByteArray::number(++m_sessionEnds);
    QNetworkCookie marker(sessionEndMarkerName, markerValue);
    marker.setPath(u"/"_s);

    QEventLoop loop;
    bool markerArrived = false;
    const QMetaObject::Connection arrival = connect(
        store, &QWebEngineCookieStore::cookieAdded, &loop, [&](const QNetworkCookie &cookie) {
            if (cookie.name() == sessionEndMarkerName && cookie.value() == markerValue) {
                markerArrived = true;
                loop.quit();
            }
        });
    QTimer::singleShot(sessionEndLimitMs, &loop, &QEventLoop::quit);
    store->setCookie(marker, sessionEndMarkerUrl);
    if (!markerArrived)
        ProgramClosing::runLoop(loop); // a closing program has no use for the marker
    disconnect(arrival);
}

QString GetBrowserVersion()
{
    return QString::fromLatin1(qWebEngineChromiumVersion());
}
