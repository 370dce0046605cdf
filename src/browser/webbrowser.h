#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include "browser/browserpage.h"
#include "browser/pagefetch.h"

class BrowserProfile;
class DebugTrace;
class PageFetch;
class ProgressPanel;
class QWebEngineHttpRequest;
class QWebEngineLoadingInfo;
class WebBrowser;

// One element of a browser's document, valid while that document stays loaded. Every call is one
// script round trip; a null element, or one of a document that is gone, does nothing.
class HtmlElement
{
public:
    HtmlElement() = default;

    [[nodiscard]] bool isNull() const { return m_browser.isNull() || m_reference.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    // The element's markup as the page markers are written (see scripts/bridge.js).
    [[nodiscard]] QString outerHTML() const;
    [[nodiscard]] QString innerText() const;
    [[nodiscard]] QString outerText() const;
    [[nodiscard]] QString attribute(const QString &name) const;

    void setValue(const QString &value) const;
    void setAttribute(const QString &name, const QString &value) const;
    // Clicks the element. A navigation the click starts, also one a page script starts from the
    // click, makes the browser busy before the next WaitForDocument can look.
    void click() const;

private:
    friend class HtmlDocument;
    HtmlElement(WebBrowser *browser, QString reference);

    QPointer<WebBrowser> m_browser;
    QString m_reference;
};

// A link of the document as read in one pass over all links.
struct HtmlLink
{
    QString href; // absolute address
    QString outerText;
    QString innerText;
    HtmlElement element;

    void click() const { element.click(); }
};

// An element of a by-tag collection with its markup as read in the same pass.
struct TaggedElement
{
    HtmlElement element;
    QString outerHTML;
};

// The bytes a server sent for a page, as they came.
struct DocumentSource
{
    QByteArray bytes;
    QByteArray contentType; // as the server named it: "text/html; charset=GBK"
    QString characterSet;   // the charset the browser read the document in: "UTF-8", "GBK"
    QString error;          // why there are no bytes; empty when there are

    [[nodiscard]] bool isRead() const { return error.isEmpty(); }
};

// The document a browser shows. It always speaks for the browser's current document.
class HtmlDocument
{
public:
    HtmlDocument() = default;

    [[nodiscard]] bool isNull() const { return m_browser.isNull(); }
    explicit operator bool() const { return !isNull(); }

    // The body's markup as the page markers are written: what every page parser reads.
    [[nodiscard]] QString PageText() const;
    // The body of `html`, read as a document of its own, in the form of PageText; its scripts
    // do not run.
    [[nodiscard]] QString PageTextOf(const QString &html) const;
    // The bytes the server sent for this document, kept from the WebBrowser::Open that built it;
    // a document that no Open built (a navigation, a click) has none, and `error` says so.
    [[nodiscard]] DocumentSource Source() const;
    // All links (anchors and areas with an address), in document order, in one round trip.
    [[nodiscard]] QList<HtmlLink> DocumentLinks() const;

    // The first element whose id or name is `name` (the document's all.item(name, 0)).
    [[nodiscard]] HtmlElement elementByName(const QString &name) const;
    [[nodiscard]] HtmlElement getElementById(const QString &id) const;
    [[nodiscard]] QList<TaggedElement> getElementsByTagName(const QString &tag) const;

    // Selects the first option of the select element `selectId` whose value is exactly `value`;
    // no such option clears the selection. Returns the option's index, -1 when there is none or
    // when there is no such select element.
    int SelectOptionByValue(const QString &selectId, const QString &value) const;

    // Runs `script` in the page's own script world (its `window`) and returns when it has run.
    void execScript(const QString &script) const;

private:
    friend class WebBrowser;
    explicit HtmlDocument(WebBrowser *browser);

    QPointer<WebBrowser> m_browser;
};

// One hidden browser of the program (login, order lists, order details, consign page). Its
// operations are synchronous: each waits for the engine's answer while the event loop runs, as
// WaitForDocument waits for a page. Once the program is closing a page is no longer waited for;
// a page script's answer still is, for ProgramClosing::scriptGraceMs after the closing began.
class WebBrowser : public QObject
{
    Q_OBJECT

public:
    enum ReadyStateValue { Uninitialized = 0, Loading = 1, Complete = 4 };

    // `name` becomes the browser's object name (_WebBrowserLogin, ...), which a window gives the
    // view it shows the page in. `progress` gives the cancel flag that ends a wait, `trace`
    // receives what page scripts say.
    WebBrowser(BrowserProfile &profile, ProgressPanel &progress, DebugTrace &trace,
               const QString &name, QObject *parent = nullptr);
    ~WebBrowser() override;

    // The page, for a window that shows it in a view of its own. The browser keeps the page; it
    // works the same with or without a view.
    [[nodiscard]] BrowserPage *page() const { return m_page; }

    // A GET of `url` with nothing else.
    void Navigate(const QString &url);
    // A POST of `postData` to `url` with "Content-Type: application/x-www-form-urlencoded".
    void Navigate2(const QString &url, const QByteArray &postData);
    // A GET of `url` whose bytes the document keeps (HtmlDocument::Source): the page is fetched
    // once, outside the engine's pages but on the profile's cookies (PageFetch), and the document
    // is built from the bytes, at the address they came from, as the engine reads them. A failure
    // below HTTP shows the layer's error page, as a navigation's does.
    void Open(const QString &url);
    // The bytes of `url`, fetched once as Open fetches them, without a document. Waits like
    // WaitForDocument; a cancel or the program closing ends the wait, with the reason in `error`.
    [[nodiscard]] DocumentSource Fetch(const QString &url);

    // Busy from a navigation request (or a click that starts one) until its document completed.
    [[nodiscard]] bool Busy() const;
    [[nodiscard]] int ReadyState() const;
    // Runs the event loop while the browser is busy or has no complete document; ends early once
    // the progress panel's cancel flag is set or the program starts to close.
    void WaitForDocument();

    // Null before the first document completed.
    [[nodiscard]] HtmlDocument Document();
    // The current document's markup as the engine writes it; empty without a document.
    [[nodiscard]] QString GetDocumentSource();
    [[nodiscard]] QString LocationURL() const;

    // Drops the session cookies of all browsers (the profile's store is shared).
    void EndBrowserSession();

signals:
    // A document completed, the layer's own error page included; `url` is the address asked for.
    void OnDocumentComplete(const QString &url);
    // Busy or ReadyState may have changed.
    void stateChanged();

private:
    friend class HtmlDocument;
    friend class HtmlElement;

    void load(const QWebEngineHttpRequest &request);
    void beginNavigation();
    void onPageFetched(quint64 navigation);
    void showFetchedPage(const FetchedPage &page);
    void onSourceDocumentLoaded(const QUrl &url);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void showErrorPage(const QUrl &url, const QString &errorText);
    void documentLoaded(const QUrl &url);
    void deliverCompletions();
    void onClickSettled(quint64 settleId);

    // Runs `script` in the given script world and waits for its result.
    QVariant runScript(const QString &script, quint32 worldId);
    // Calls a function of the bridge; installs the bridge first if the document lacks it.
    QVariant callBridge(const QString &function, const QStringList &arguments = {});
    bool clickElement(const QString &reference);
    DocumentSource keptSource();

    BrowserProfile &m_profile;
    ProgressPanel &m_progress;
    QPointer<BrowserPage> m_page;

    bool m_navigationRequested = false; // asked for, not yet seen loading
    quint64 m_navigationSerial = 0;
    bool m_navigationQueued = false; // the engine's reports from before the request are through
    bool m_pageLoading = false;      // between the engine's reports of a loading period
    QList<QUrl> m_pendingCompletions;
    QTimer m_completionTimer;
    bool m_errorPagePending = false;
    QUrl m_errorPageUrl;
    bool m_hasDocument = false;
    bool m_rendererGone = false;
    bool m_settlePending = false;
    quint64 m_lastSettleId = 0;

    // Open: the fetch under way, then the bytes the document is built from.
    QPointer<PageFetch> m_pageFetch;
    DocumentSource m_kept;
    bool m_keptLoadRequested = false; // the next loading period builds the document from them
    bool m_keptLoading = false;       // this one does
    bool m_keptShown = false;         // the current document is theirs
    QByteArray m_keptToWrite; // too large for the engine's content: written into a stub document
    bool m_writing = false;
};
