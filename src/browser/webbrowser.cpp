#include "browser/webbrowser.h"

#include "base/progresspanel.h"
#include "browser/browserpage.h"
#include "browser/browserprofile.h"
#include "browser/browserscripts.h"
#include "textutil/programclosing.h"

#include <QEventLoop>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

#include <memory>
#include <utility>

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

// The engine takes content as a data: address of the percent-encoded bytes and refuses one longer
// than Chromium's url::kMaxURLChars (2 MiB); the margin covers its own additions.
constexpr qsizetype contentAddressLimit = 2 * 1024 * 1024 - 1024;

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool fitsContentAddress(const QByteArray &mimeType, const QByteArray &bytes)
{
    qsizetype length = qsizetype(sizeof("data:,")) + mimeType.size();
    for (const char c : bytes) {
        length += isUnreserved(c) ? 1 : 3;
        if (length > contentAddressLimit)
            return false;
    }
    return true;
}

// The content type as the engine takes it for content: without blanks, HTML when none was named.
QByteArray contentMimeType(const QByteArray &contentType)
{
    QByteArray mimeType = contentType.simplified();
    mimeType.replace(' ', "");
    return mimeType.isEmpty() ? QByteArrayLiteral("text/html") : mimeType;
}

// The start of a page too large for the engine's content, up to its first script or its body:
// the engine reads the charset from it as from the whole page, and runs none of its scripts.
QByteArray stubOf(const QByteArray &bytes)
{
    constexpr qsizetype headLimit = 64 * 1024;
    const QByteArray head = bytes.left(headLimit).toLower();
    qsizetype end = head.size();
    for (const QByteArray &tag : {QByteArrayLiteral("<script"), QByteArrayLiteral("<body")}) {
        const qsizetype at = head.indexOf(tag);
        if (at >= 0)
            end = std::min(end, at);
    }
    return bytes.left(end);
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
    return m_browser->keptSource();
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
        m_writing = false;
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
    if (m_pageFetch) {
        m_pageFetch->disconnect(this);
        m_pageFetch->deleteLater(); // its reply is dropped with it
        m_pageFetch = nullptr;
    }
    m_kept = {};
    m_keptLoadRequested = false;
    m_keptShown = false;
    m_keptToWrite.clear();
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

void WebBrowser::Open(const QString &url)
{
    if (!m_page)
        return;
    beginNavigation();
    m_pageFetch = new PageFetch(m_profile, QUrl(url), this);
    connect(m_pageFetch, &PageFetch::done, this,
            [this, navigation = m_navigationSerial] { onPageFetched(navigation); });
}

void WebBrowser::onPageFetched(quint64 navigation)
{
    if (navigation != m_navigationSerial || !m_pageFetch)
        return;
    PageFetch *fetch = m_pageFetch;
    m_pageFetch = nullptr;
    fetch->deleteLater(); // it is emitting
    if (m_page)
        showFetchedPage(fetch->page());
    emit stateChanged();
}

void WebBrowser::showFetchedPage(const FetchedPage &page)
{
    if (!page.answered()) {
        showErrorPage(page.url, page.error);
        return;
    }
    m_kept = {page.bytes, page.contentType, {}, {}};
    m_keptLoadRequested = true;
    const QByteArray mimeType = contentMimeType(page.contentType);
    if (fitsContentAddress(mimeType, page.bytes)) {
        m_page->setContent(page.bytes, QString::fromLatin1(mimeType), page.url);
    } else {
        m_keptToWrite = page.bytes;
        m_page->setContent(stubOf(page.bytes), QString::fromLatin1(mimeType), page.url);
    }
    m_page->setVisible(true); // as load() does
}

// The stub of a page too large for the engine's content gets the page's bytes written in, decoded
// by the engine in the charset it chose for the stub. The document keeps its address.
void WebBrowser::onSourceDocumentLoaded(const QUrl &url)
{
    if (m_keptToWrite.isEmpty()) {
        m_keptShown = true;
        documentLoaded(url);
        return;
    }
    const QString script = BrowserScripts::documentWrite(m_keptToWrite);
    m_keptToWrite.clear();
    m_writing = true;
    const quint64 navigation = m_navigationSerial;
    m_page->runJavaScript(
        script, QWebEngineScript::MainWorld,
        [browser = QPointer<WebBrowser>(this), navigation, url](const QVariant &) {
            if (!browser || !browser->m_writing || navigation != browser->m_navigationSerial)
                return;
            browser->m_writing = false;
            browser->m_keptShown = true;
            browser->documentLoaded(url);
            emit browser->stateChanged();
        });
}

DocumentSource WebBrowser::Fetch(const QString &url)
{
    PageFetch fetch(m_profile, QUrl(url));
    QEventLoop loop;
    connect(&fetch, &PageFetch::done, &loop, &QEventLoop::quit);
    connect(&m_progress, &ProgressPanel::cancelled, &loop, &QEventLoop::quit);
    while (!fetch.isDone()) {
        if (m_progress.cancelRequested())
            return unreadSource(u"已取消"_s);
        if (!ProgramClosing::runLoop(loop))
            return unreadSource(u"程序正在关闭"_s);
    }
    const FetchedPage &page = fetch.page();
    if (!page.answered())
        return unreadSource(page.error);
    return {page.bytes, page.contentType, {}, {}};
}

bool WebBrowser::Busy() const
{
    return m_navigationRequested || m_pageLoading || !m_pendingCompletions.isEmpty() ||
           m_errorPagePending || m_settlePending || m_pageFetch || m_writing;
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
        // Another document than the one of the kept bytes replaces it.
        m_keptLoading = m_keptLoadRequested;
        m_keptLoadRequested = false;
        m_keptShown = false;
        m_writing = false;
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
        } else if (std::exchange(m_keptLoading, false)) {
            onSourceDocumentLoaded(info.url());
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

DocumentSource WebBrowser::keptSource()
{
    if (!m_keptShown)
        return unreadSource(u"没有保留服务器发来的内容"_s);
    DocumentSource source = m_kept;
    source.characterSet =
        runScript(u"document.characterSet"_s, QWebEngineScript::ApplicationWorld).toString();
    return source;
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
