#include "browser/pagefetch.h"

#include "browser/browserprofile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

PageFetch::PageFetch(BrowserProfile &profile, const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
{
    request(url);
}

PageFetch::~PageFetch()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void PageFetch::request(const QUrl &url)
{
    m_page.url = url;
    QString refusal;
    if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s))
        refusal = u"无效的地址 %1"_s.arg(url.toString());
    else if (!m_profile.allowsRequestTo(url))
        refusal = u"只允许访问本机的地址 (-20)"_s;
    if (!refusal.isEmpty()) {
        // Behind the caller's connection to done().
        QTimer::singleShot(0, this, [this, refusal] { finish(refusal); });
        return;
    }

    QNetworkRequest page(url);
    // Each redirect is checked against the loopback switch before it is followed.
    page.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    page.setHeader(QNetworkRequest::UserAgentHeader, m_profile.profile()->httpUserAgent());
    page.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    page.setRawHeader("Accept-Language", m_profile.profile()->httpAcceptLanguage().toLatin1());
    m_reply = m_profile.network().get(page);
    connect(m_reply, &QNetworkReply::finished, this, &PageFetch::onFinished);
}

void PageFetch::onFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A connection lost or a wait ended after the headers leaves the body short: what came is no
    // page. (An error status is not such an error: its page came whole.)
    const QNetworkReply::NetworkError error = reply->error();
    const bool bodyLost =
        error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
    if (!status.isValid() || bodyLost) {
        finish(u"%1 (%2)"_s.arg(reply->errorString()).arg(int(reply->error())));
        return;
    }
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status.toInt() / 100 == 3 && target.isValid()) {
        if (++m_redirects > redirectLimit) {
            finish(u"重定向次数过多 (%1)"_s.arg(redirectLimit));
            return;
        }
        request(reply->url().resolved(target));
        return;
    }
    // An error status comes with the server's own page, which a browser shows as well.
    m_page.url = reply->url();
    m_page.contentType = reply->rawHeader("Content-Type");
    m_page.bytes = reply->readAll();
    finish({});
}

void PageFetch::finish(const QString &error)
{
    m_page.error = error;
    m_done = true;
    emit done();
}
