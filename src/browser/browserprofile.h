#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class BrowserPage;
class DebugTrace;
class ProfileCookieJar;
class QNetworkAccessManager;
class QWebEngineProfile;
class QWebEnginePage;
class QWebEngineUrlRequestInterceptor;

struct BrowserOptions
{
    // Refuses every request to a host that is not the loopback interface; the tests and the demo
    // run with it so that nothing leaves the machine.
    bool loopbackOnly = false;

    // DORRIK_LOOPBACK_ONLY=1 in the environment turns the switch on.
    [[nodiscard]] static BrowserOptions fromEnvironment();
};

// The one browser profile that all the program's browsers share, and with it one cookie store:
// a login in any browser is the login of all of them. The profile is kept off the record, so
// marketplace cookies and page data never reach the disk and every start of the program begins
// signed out, as the windows show it.
//
// It must outlive the browsers made on it; pages still alive when it goes are deleted first,
// because the engine cannot release a profile that still has pages.
class BrowserProfile : public QObject
{
    Q_OBJECT

public:
    explicit BrowserProfile(BrowserOptions options = {}, QObject *parent = nullptr);
    ~BrowserProfile() override;

    [[nodiscard]] QWebEngineProfile *profile() const { return m_profile; }
    [[nodiscard]] const BrowserOptions &options() const { return m_options; }

    // A page on this profile whose scripts' dialogs go to the debug trace.
    [[nodiscard]] BrowserPage *createPage(DebugTrace &trace, QObject *parent);

    // The network access of the fetches outside the pages (PageFetch), on the cookies of the
    // shared store: the store's cookies go with every request, and those an answer sets go into
    // the store.
    [[nodiscard]] QNetworkAccessManager &network() const { return *m_network; }
    // Whether a request to `url` may leave: always, unless the loopback switch is on.
    [[nodiscard]] bool allowsRequestTo(const QUrl &url) const;

    // Drops the session cookies of the shared store and returns once they are gone, so that the
    // next request of any browser goes out without them. Cookies with an expiry date stay.
    void EndBrowserSession();

private:
    BrowserOptions m_options;
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<QWebEngineUrlRequestInterceptor> m_interceptor;
    QNetworkAccessManager *m_network = nullptr;
    ProfileCookieJar *m_cookieJar = nullptr;
    QList<QPointer<QWebEnginePage>> m_pages;
    bool m_cookieSeen = false;
    quint64 m_sessionEnds = 0;
};

// The browser engine's version ("102.0.5005.177" for the Chromium inside Qt WebEngine 6.4).
[[nodiscard]] QString GetBrowserVersion();
