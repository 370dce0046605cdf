#include "browser/webbrowser.h"

#include "base/progresspanel.h"
#include "browser/browserpage.h"
#include "browser/browserprofile.h"
#include "browser/browserscripts.h"
#include "textutil/programclosing.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Chromium's net::ERR_ABORTED: a navigation replaced by another one or stopped; no page fails.
constexpr int abortedErrorCode = -3;

DocumentSource unreadSource(const QString &why)
{
    DocumentSource source;
    source.error = why;
    return source;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// HtmlElement

HtmlElement::HtmlElement(WebBrowser *browser, QString reference)
    : m_browser(browser)
    , m_reference(std::move(reference))
{}

QString HtmlElement::outerHTML() const
{
    return isNull() ? QString() : m_browser->callBridge(u"outerHTML"_s, {m_reference}).toString();
}

QString HtmlElement::innerText() const
{
    return isNull() ? QString() : m_browser->callBridge(u"innerText"_s, {m_reference}).toString();
}

QString HtmlElement::outerText() const
{
    return isNull() ? QString() : m_browser->callBridge(u"outerText"_s, {m_reference}).toString();
}

QString HtmlElement::attribute(const QString &name) const
{
    return isNull() ? QString()
                    : m_browser->callBridge(u"attribute"_s, {m_reference, name}).toString();
}

void HtmlElement::setValue(const QString &value) const
{
    if (!isNull())
        m_browser->callBridge(u"setValue"_s, {m_reference, value});
}

void HtmlElement::setAttribute(const QString &name, const QString &value) const
{
    if (!isNull())
        m_browser->callBridge(u"setAttribute"_s, {m_reference, name, value});
}

void HtmlElement::click() const
{
    if (!isNull())
        m_browser->clickElement(m_reference);
}

// ---------------------------------------------------------------------------------------------
// HtmlDocument

HtmlDocument::HtmlDocument(WebBrowser *browser)
    : m_browser(browser)
{}

QString HtmlDocument::PageText() const
{
    return isNull() ? QString() : m_browser->callBridge(u"pageText"_s).toString();
}

QString HtmlDocument::PageTextOf(const QString &html) const
{
    return isNull() ? QString() : m_browser->callBridge(u"pageTextOf"_s, {html}).toString();
}

DocumentSource HtmlDocument::Source() const
{
    if (isNull())
        return unreadSource(u"没有页面"_s);
    return m_browser->readSource();
}

QList<HtmlLink> HtmlDocument::DocumentLinks() const
{
    QList<HtmlLink> links;
    if (isNull())
        return links;
    const QVariantList found = m_browser->callBridge(u"links"_s).toList();
    links.reserve(found.size());
    for (const QVariant &entry : found) {
        const QVariantMap link = entry.toMap();
        links.append({link.value(u"href"_s).toString(), link.value(u"outerText"_s).toString(),
                      link.value(u"innerText"_s).toString(),
                      HtmlElement(m_browser, link.value(u"ref"_s).toString())});
    }
    return links;
}

HtmlElement HtmlDocument::elementByName(const QString &name) const
{
    if (isNull())
        return {};
    return HtmlElement(m_browser, m_browser->callBridge(u"elementByName"_s, {name}).toString());
}

HtmlElement HtmlDocument::getElementById(const QString &id) const
{
    if (isNull())
        return {};
    return HtmlElement(m_browser, m_browser->callBridge(u"elementById"_s, {id}).toString());
}

QList<TaggedElement> HtmlDocument::getElementsByTagName(const QString &tag) const
{
    QList<TaggedElement> elements;
    if (isNull())
        return elements;
    const QVariantList found = m_browser->callBridge(u"elementsByTagName"_s, {tag}).toList();
    elements.reserve(found.size());
    for (const QVariant &entry : found) {
        const QVariantMap element = entry.toMap();
        elements.append({HtmlElement(m_browser, element.value(u"ref"_s).toString()),
                         element.value(u"outerHTML"_s).toString()});
    }
    return elements;
}

int HtmlDocument::SelectOptionByValue(const QString &selectId, const QString &value) const
{
    if (isNull())
        return -1;
    const QVariant index = m_browser->callBridge(u"selectOptionByValue"_s, {selectId, value});
    return index.isValid() ? index.toInt() : -1;
}

void HtmlDocument::execScript(const QString &script) const
{
    if (!isNull())
        m_browser->runScript(script, QWebEngineScript::MainWorld);
}

// ---------------------------------------------------------------------------------------------
// WebBrowser

WebBrowser::WebBrowser(BrowserProfile &profile, ProgressPanel &progress, DebugTrace &trace,
                       const QString &name, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_progress(progress)
    , m_page(profile.createPage(trace, this))
{
    setObjectName(name);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebBrowser::onLoadingChanged);
    connect(m_page, &BrowserPage::clickSettled, this, &WebBrowser::onClickSettled);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        m_rendererGone = true;
        emit stateChanged();
    });
    connect(m_page, &QObject::destroyed, this, &WebBrowser::stateChanged);

    m_completionTimer.setSingleShot(true);
    m_completionTimer.setInterval(0);
    connect(&m_completionTimer, &QTimer::timeout, this, &WebBrowser::deliverCompletions);
}

WebBrowser::~WebBrowser()
{
    delete m_page.data();
}

void WebBrowser::beginNavigation()
{
    m_navigationRequested = true;
    m_errorPagePending = false;
    const quint64 serial = ++m_navigationSerial;
    // The engine reports loading periods, not navigations, and through the event queue: a new
    // navigation that replaces one under way gets no report of its own. Behind everything the
    // engine reported before this request, a loading period under way is this navigation's.
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (serial != m_navigationSerial)
                return;
            m_navigationQueued = true;
            if (m_pageLoading) {
                m_navigationRequested = false;
                emit stateChanged();
            }
        },
        Qt::QueuedConnection);
    m_navigationQueued = false;
    emit stateChanged();
}

void WebBrowser::Navigate(const QString &url)
{
    load(QWebEngineHttpRequest(QUrl(url)));
}

void WebBrowser::Navigate2(const QString &url, const QByteArray &postData)
{
    QWebEngineHttpRequest request(QUrl(url), QWebEngineHttpRequest::Post);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setPostData(postData);
    load(request);
}

void WebBrowser::load(const QWebEngineHttpRequest &request)
{
    if (!m_page)
        return;
    beginNavigation();
    if (!request.url().isValid())
        showErrorPage(request.url(), request.url().errorString());
    else
        m_page->load(request);
    // A page no view shows counts as hidden, and the engine holds a hidden page's script timers
    // to one run a second. The page takes the setting only once it has begun to load.
    m_page->setVisible(true);
}

bool WebBrowser::Busy() const
{
    return m_navigationRequested || m_pageLoading || !m_pendingCompletions.isEmpty() ||
           m_errorPagePending || m_settlePending;
}

int WebBrowser::ReadyState() const
{
    if (Busy())
        return Loading;
    return m_hasDocument ? Complete : Uninitialized;
}

void WebBrowser::WaitForDocument()
{
    QEventLoop loop;
    connect(this, &WebBrowser::stateChanged, &loop, &QEventLoop::quit);
    connect(&m_progress, &ProgressPanel::cancelled, &loop, &QEventLoop::quit);
    while ((Busy() || ReadyState() != Complete) && !m_progress.cancelRequested() && m_page) {
        if (!ProgramClosing::runLoop(loop))
            break;
    }
}

HtmlDocument WebBrowser::Document()
{
    return m_hasDocument && m_page ? HtmlDocument(this) : HtmlDocument();
}

QString WebBrowser::GetDocumentSource()
{
    if (!m_hasDocument || !m_page)
        return {};
    return runScript(u"document.documentElement ? document.documentElement.outerHTML : ''"_s,
                     QWebEngineScript::ApplicationWorld)
        .toString();
}

QString WebBrowser::LocationURL() const
{
    return m_page ? m_page->url().toString() : QString();
}

void WebBrowser::EndBrowserSession()
{
    m_profile.EndBrowserSession();
}

void WebBrowser::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_pageLoading = true;
        if (m_navigationQueued)
            m_navigationRequested = false;
        m_settlePending = false;
        m_rendererGone = false;
        emit stateChanged();
        return;
    }

    m_pageLoading = false;
    if (m_navigationQueued)
        m_navigationRequested = false;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (m_errorPagePending) {
            m_errorPagePending = false;
            documentLoaded(m_errorPageUrl);
        } else {
            documentLoaded(info.url());
        }
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            documentLoaded(info.url()); // the server's own page for its error status
        else if (info.errorCode() != abortedErrorCode && !m_navigationRequested)
            showErrorPage(info.url(), u"%1 (%2)"_s.arg(info.errorString()).arg(info.errorCode()));
        break;
    case QWebEngineLoadingInfo::LoadStartedStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
    emit stateChanged();
}

void WebBrowser::showErrorPage(const QUrl &url, const QString &errorText)
{
    m_errorPagePending = true;
    m_errorPageUrl = url;
    m_page->setHtml(BrowserScripts::errorPage(url, errorText), url);
}

void WebBrowser::documentLoaded(const QUrl &url)
{
    // Delivered from a timer, not from inside the engine's notification, so that the handlers may
    // wait for pages and scripts themselves: the engine does not answer a script asked for from
    // an event that was posted while posted events were being delivered. The browser stays busy
    // until the handlers have run.
    m_pendingCompletions.append(url);
    m_completionTimer.start();
}

void WebBrowser::deliverCompletions()
{
    while (!m_pendingCompletions.isEmpty()) {
        const QUrl url = m_pendingCompletions.takeFirst();
        m_hasDocument = true;
        emit OnDocumentComplete(url.toString());
    }
    emit stateChanged();
}

void WebBrowser::onClickSettled(quint64 settleId)
{
    if (settleId != m_lastSettleId)
        return;
    // A navigation the click started is announced through the event queue; the settling goes
    // behind it, so the browser never looks idle in between.
    QMetaObject::invokeMethod(
        this,
        [this, settleId] {
            if (settleId != m_lastSettleId || !m_settlePending)
                return;
            m_settlePending = false;
            emit stateChanged();
        },
        Qt::QueuedConnection);
}

bool WebBrowser::clickElement(const QString &reference)
{
    const quint64 settleId = ++m_lastSettleId;
    m_settlePending = true;
    const bool clicked = callBridge(u"click"_s, {reference, QString::number(settleId)}).toBool();
    if (!clicked && m_lastSettleId == settleId) {
        m_settlePending = false;
        emit stateChanged();
    }
    return clicked;
}

DocumentSource WebBrowser::readSource()
{
    const quint64 navigation = m_navigationSerial;
    const QVariant serial = callBridge(u"readSource"_s);
    if (!serial.isValid())
        return unreadSource(u"页面脚本没有回答"_s);

    QEventLoop loop;
    QTimer poll;
    poll.setSingleShot(true);
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_progress, &ProgressPanel::cancelled, &loop, &QEventLoop::quit);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (m_progress.cancelRequested())
            return unreadSource(u"已取消"_s);
        if (navigation != m_navigationSerial || Busy() || !m_page || m_rendererGone)
            return unreadSource(u"读取时页面已经改变"_s);
        const QVariantMap answer = callBridge(u"sourceResult"_s).toMap();
        if (!answer.isEmpty()) {
            if (answer.contains(u"error"_s))
                return unreadSource(answer.value(u"error"_s).toString());
            return {QByteArray::fromBase64(answer.value(u"bytes"_s).toString().toLatin1()),
                    answer.value(u"contentType"_s).toString().toLatin1(),
                    answer.value(u"characterSet"_s).toString(),
                    {}};
        }
        if (waited.elapsed() > HtmlDocument::sourceReadLimitMs)
            return unreadSource(u"读取页面内容超时"_s);
        poll.start();
        if (!ProgramClosing::runLoop(loop))
            return unreadSource(u"程序正在关闭"_s);
    }
}

QVariant WebBrowser::runScript(const QString &script, quint32 worldId)
{
    if (!m_page || m_rendererGone)
        return {};

    struct PendingResult
    {
        QVariant value;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    // Shared with the callback, which may come after this call has given up on it.
    auto pending = std::make_shared<PendingResult>();
    m_page->runJavaScript(script, worldId, [pending](const QVariant &value) {
        pending->value = value;
        pending->done = true;
        if (pending->loop)
            pending->loop->quit();
    });

    QEventLoop loop;
    pending->loop = &loop;
    connect(this, &WebBrowser::stateChanged, &loop, [this, &loop] {
        if (!m_page || m_rendererGone)
            loop.quit();
    });
    while (!pending->done && m_page && !m_rendererGone) {
        if (ProgramClosing::runLoop(loop))
            continue;
        // Closing: the answer is still awaited for a short grace, so that a run can read a page
        // that has already arrived (a shipment's result page, say) before the program ends.
        if (!ProgramClosing::pumpDuringGrace())
            break;
    }
    return pending->value;
}

QVariant WebBrowser::callBridge(const QString &function, const QStringList &arguments)
{
    const QString guardedCall = u"(typeof dorrik === 'undefined') ? {missing: true} : {value: "_s +
                                BrowserScripts::bridgeCall(function, arguments) + u'}';
    QVariantMap answer = runScript(guardedCall, QWebEngineScript::ApplicationWorld).toMap();
    if (answer.contains(u"missing"_s)) {
        runScript(BrowserScripts::bridgeSource(), QWebEngineScript::ApplicationWorld);
        answer = runScript(guardedCall, QWebEngineScript::ApplicationWorld).toMap();
    }
    return answer.value(u"value"_s);
}
