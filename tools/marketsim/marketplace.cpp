#include "marketplace.h"

#include "adminarea.h"
#include "consignarea.h"
#include "loginarea.h"
#include "orderarea.h"
#include "trackarea.h"

#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRouterRule>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Takes every request for a slow page, whatever its path and method, ahead of the areas' routes.
class SlowPageRule : public QHttpServerRouterRule
{
public:
    SlowPageRule(const Marketplace *marketplace, const QString &pathPattern,
                 RouterHandler routerHandler)
        : QHttpServerRouterRule(pathPattern, std::move(routerHandler))
        , m_marketplace(marketplace)
    {}

protected:
    bool matches(const QHttpServerRequest &request, QRegularExpressionMatch *) const override
    {
        return m_marketplace->isSlow(request);
    }

private:
    const Marketplace *m_marketplace;
};
} // namespace

Marketplace::Marketplace(MarketData data)
    : m_initialData(data)
    , m_data(std::move(data))
    , m_login(std::make_unique<LoginArea>(*this))
    , m_admin(std::make_unique<AdminArea>(*this))
    , m_orders(std::make_unique<OrderArea>(*this))
    , m_consign(std::make_unique<ConsignArea>(*this))
    , m_tracks(std::make_unique<TrackArea>(*this))
{}

Marketplace::~Marketplace() = default;

void Marketplace::install(QHttpServer &server)
{
    // The first rule, so that it comes before the areas' own routes of the same paths.
    server.route<SlowPageRule>(
        this, u"/"_s, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            holdSlowRequest(request, std::move(responder));
        });
    m_login->install(server);
    m_admin->install(server);
    m_orders->install(server);
    m_consign->install(server);
    m_tracks->install(server);
    server.afterRequest([this](QHttpServerResponse &&response, const QHttpServerRequest &request) {
        recordRequest(request);
        if (m_noStore)
            response.setHeader("Cache-Control", "no-store");
        return std::move(response);
    });
}

void Marketplace::setInitialData(MarketData data)
{
    m_initialData = std::move(data);
    m_data = m_initialData;
}

void Marketplace::reset()
{
    releaseSlowRequests();
    m_slowPages.clear();
    m_firstSlowRequestAt = 0;
    m_noStore = false;
    m_data = m_initialData;
    m_sessions.clear();
    m_requests.clear();
    m_submissions.clear();
    for (const auto &hook : std::as_const(m_resetHooks))
        hook();
}

void Marketplace::addResetHook(std::function<void()> hook)
{
    m_resetHooks.append(std::move(hook));
}

void Marketplace::addSlowPage(const QString &path, const QString &queryPart)
{
    m_slowPages.append({path, queryPart});
}

bool Marketplace::isSlow(const QHttpServerRequest &request) const
{
    const QString path = request.url().path();
    const QString query = request.url().query(QUrl::FullyDecoded);
    return std::any_of(m_slowPages.cbegin(), m_slowPages.cend(), [&](const SlowPage &page) {
        return page.path == path && query.contains(page.queryPart);
    });
}

void Marketplace::holdSlowRequest(const QHttpServerRequest &request,
                                  QHttpServerResponder &&responder)
{
    recordRequest(request);
    if (m_firstSlowRequestAt == 0)
        m_firstSlowRequestAt = QDateTime::currentMSecsSinceEpoch();
    m_heldSockets.append(responder.socket());
    m_heldResponders.push_back(std::move(responder));
}

void Marketplace::releaseSlowRequests()
{
    // A socket whose client went away is gone already; the others are closed unanswered.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_heldSockets)) {
        if (socket)
            socket->abort();
    }
    m_heldSockets.clear();
    m_heldResponders.clear();
}

QString Marketplace::startSession(const QString &accountName)
{
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_sessions.insert(token, accountName);
    return token;
}

const SimAccount *Marketplace::sessionAccount(const QHttpServerRequest &request) const
{
    const QString token = cookieValue(request, sessionCookieName);
    if (token.isEmpty() || !m_sessions.contains(token))
        return nullptr;
    return m_data.account(m_sessions.value(token));
}

void Marketplace::endSession(const QHttpServerRequest &request)
{
    m_sessions.remove(cookieValue(request, sessionCookieName));
}

void Marketplace::expireAllSessions()
{
    m_sessions.clear();
}

void Marketplace::recordRequest(const QHttpServerRequest &request)
{
    const QString path = request.url().path();
    if (path.startsWith(u"/__admin/"_s))
        return;
    const SimAccount *account = sessionAccount(request);
    QString method;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        method = u"GET"_s;
        break;
    case QHttpServerRequest::Method::Post:
        method = u"POST"_s;
        break;
    case QHttpServerRequest::Method::Head:
        method = u"HEAD"_s;
        break;
    default:
        method = u"OTHER"_s;
        break;
    }
    QString contentType;
    QStringList cookieNames;
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            contentType = QString::fromLatin1(value);
        if (name.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : value.split(';'))
            cookieNames.append(QString::fromLatin1(pair.trimmed().split('=').constFirst()));
    }
    m_requests.append({method, path, request.url().query(QUrl::FullyEncoded), request.body(),
                       contentType, account ? account->name : QString(), cookieNames});
}

void Marketplace::writePage(QHttpServerResponder &responder, const QByteArray &bytes,
                            const QByteArray &contentType) const
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeader("Content-Type", contentType);
    responder.writeHeader("Content-Length", QByteArray::number(bytes.size()));
    if (m_noStore)
        responder.writeHeader("Cache-Control", "no-store");
    responder.writeBody(bytes);
}

QHash<QString, int> Marketplace::requestCounts() const
{
    QHash<QString, int> counts;
    for (const SimRequest &request : m_requests) {
        QString page = request.path;
        if (!request.query.isEmpty())
            page += u'?' + request.query;
        if (!request.body.isEmpty())
            page += u' ' + QString::fromUtf8(request.body);
        ++counts[page];
    }
    return counts;
}

void Marketplace::recordSubmission(SimSubmission submission)
{
    m_submissions.append(std::move(submission));
}

QJsonArray Marketplace::requestsJson() const
{
    QJsonArray array;
    for (const SimRequest &request : m_requests) {
        array.append(
            QJsonObject{{u"method"_s, request.method},
                        {u"path"_s, request.path},
                        {u"query"_s, request.query},
                        {u"body"_s, QString::fromUtf8(request.body)},
                        {u"contentType"_s, request.contentType},
                        {u"sessionAccount"_s, request.sessionAccount},
                        {u"cookieNames"_s, QJsonArray::fromStringList(request.cookieNames)}});
    }
    return array;
}

QJsonArray Marketplace::submissionsJson() const
{
    QJsonArray array;
    for (const SimSubmission &submission : m_submissions) {
        array.append(QJsonObject{{u"kind"_s, submission.kind},
                                 {u"account"_s, submission.account},
                                 {u"outcome"_s, submission.outcome},
                                 {u"details"_s, submission.details}});
    }
    return array;
}

QString Marketplace::cookieValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[header, value] : request.headers()) {
        if (header.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : value.split(';')) {
            const QByteArray trimmed = pair.trimmed();
            const qsizetype equals = trimmed.indexOf('=');
            if (equals > 0 && trimmed.left(equals) == name)
                return QString::fromUtf8(QByteArray::fromPercentEncoding(trimmed.mid(equals + 1)));
        }
    }
    return {};
}

QString Marketplace::formValue(const QByteArray &body, const QString &key)
{
    // Forms send blanks as "+", which QUrlQuery leaves alone.
    QByteArray encoded = body;
    encoded.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(encoded)).queryItemValue(key, QUrl::FullyDecoded);
}

QHttpServerResponse Marketplace::htmlPage(const QString &html)
{
    return QHttpServerResponse("text/html; charset=utf-8", html.toUtf8());
}

QHttpServerResponse Marketplace::redirect(const QString &location)
{
    QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
    response.setHeader("Location", location.toUtf8());
    return response;
}
