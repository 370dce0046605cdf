#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class BrowserProfile;
class QNetworkReply;

// What a server answered for a page, as it came.
struct FetchedPage
{
    QUrl url; // where the answer came from, after the redirects
    QByteArray bytes;
    QByteArray contentType; // as the server named it: "text/html; charset=GBK"
    QString error;          // why no answer came: "Connection refused (1)"; empty when one did

    [[nodiscard]] bool answered() const { return error.isEmpty(); }
};

// One GET of a page through the browsers' profile but outside their pages, so that its bytes are
// at hand as the server sent them: the profile's cookies go with it and the cookies its answers set
// go back to the profile, it names the browsers' user agent and languages, and it follows
// redirects, each refused as the pages' requests are where the loopback switch is on.
class PageFetch : public QObject
{
    Q_OBJECT

public:
    // Starts at once.
    PageFetch(BrowserProfile &profile, const QUrl &url, QObject *parent = nullptr);
    ~PageFetch() override;

    [[nodiscard]] bool isDone() const { return m_done; }
    [[nodiscard]] const FetchedPage &page() const { return m_page; }

    // Redirects followed at most, as a browser stops an endless chain.
    static constexpr int redirectLimit = 20;

signals:
    void done();

private:
    void request(const QUrl &url);
    void onFinished();
    void finish(const QString &error);

    BrowserProfile &m_profile;
    QPointer<QNetworkReply> m_reply;
    FetchedPage m_page;
    int m_redirects = 0;
    bool m_done = false;
};
