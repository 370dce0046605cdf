#include "adminarea.h"

#include "loginarea.h"
#include "marketplace.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
const QJsonObject done{{u"ok"_s, true}};

QHttpServerResponse refused(const QString &why)
{
    return QHttpServerResponse(QJsonObject{{u"ok"_s, false}, {u"error"_s, why}},
                               QHttpServerResponder::StatusCode::BadRequest);
}
} // namespace

void AdminArea::install(QHttpServer &server)
{
    using Method = QHttpServerRequest::Method;

    server.route(u"/__admin/reset"_s, Method::Post, [this] {
        m_marketplace.reset();
        return QHttpServerResponse(done);
    });
    server.route(u"/__admin/expire-sessions"_s, Method::Post, [this] {
        m_marketplace.expireAllSessions();
        return QHttpServerResponse(done);
    });
    server.route(u"/__admin/requests"_s, Method::Get,
                 [this] { return QHttpServerResponse(m_marketplace.requestsJson()); });
    server.route(u"/__admin/request-counts"_s, Method::Get, [this] {
        QJsonObject counts;
        const QHash<QString, int> byPage = m_marketplace.requestCounts();
        for (auto page = byPage.cbegin(); page != byPage.cend(); ++page)
            counts.insert(page.key(), page.value());
        return QHttpServerResponse(counts);
    });
    server.route(
        u"/__admin/page-settings"_s, Method::Post, [this](const QHttpServerRequest &request) {
            const QJsonObject object = QJsonDocument::fromJson(request.body()).object();
            m_marketplace.setNoStore(object.value(u"noStore"_s).toBool(m_marketplace.noStore()));
            return QHttpServerResponse(done);
        });
    server.route(u"/__admin/submissions"_s, Method::Get,
                 [this] { return QHttpServerResponse(m_marketplace.submissionsJson()); });
    server.route(u"/__admin/state"_s, Method::Get, [this] {
        LoginArea &login = m_marketplace.login();
        return QHttpServerResponse(QJsonObject{
            {u"sessions"_s, m_marketplace.sessionCount()},
            {u"verificationCode"_s, login.verificationCode()},
            {u"pageWithoutFields"_s, login.settings().pageWithoutFields},
            {u"failuresBeforeVerification"_s, login.settings().failuresBeforeVerification}});
    });
    server.route(
        u"/__admin/login-settings"_s, Method::Post, [this](const QHttpServerRequest &request) {
            const QJsonDocument json = QJsonDocument::fromJson(request.body());
            if (!json.isObject())
                return refused(u"a JSON object is expected"_s);
            const QJsonObject object = json.object();
            LoginArea::Settings &settings = m_marketplace.login().settings();
            settings.pageWithoutFields =
                object.value(u"pageWithoutFields"_s).toBool(settings.pageWithoutFields);
            settings.failuresBeforeVerification = object.value(u"failuresBeforeVerification"_s)
                                                      .toInt(settings.failuresBeforeVerification);
            return QHttpServerResponse(done);
        });
    server.route(u"/__admin/slow-pages"_s, Method::Post, [this](const QHttpServerRequest &request) {
        const QJsonDocument json = QJsonDocument::fromJson(request.body());
        if (!json.isObject() || !json.object().value(u"pages"_s).isArray())
            return refused(u"a JSON object with an array \"pages\" is expected"_s);
        for (const QJsonValue &page : json.object().value(u"pages"_s).toArray()) {
            const QString text = page.toString();
            const qsizetype question = text.indexOf(u'?');
            m_marketplace.addSlowPage(text.left(question),
                                      question < 0 ? QString() : text.mid(question + 1));
        }
        return QHttpServerResponse(done);
    });
    // A refund that starts (or ends) now, between a download and a batch, say.
    server.route(u"/__admin/refund"_s, Method::Post, [this](const QHttpServerRequest &request) {
        const QJsonObject object = QJsonDocument::fromJson(request.body()).object();
        SimOrder *order = m_marketplace.data().order(object.value(u"bizOrderId"_s).toString());
        if (!order || !object.value(u"refunds"_s).isArray())
            return refused(u"a known \"bizOrderId\" and an array \"refunds\" are expected"_s);
        order->refunds.clear();
        for (const QJsonValue &refund : object.value(u"refunds"_s).toArray())
            order->refunds.append(refund.toString());
        return QHttpServerResponse(done);
    });
    server.route(u"/__admin/data"_s, Method::Get,
                 [this] { return QHttpServerResponse(m_marketplace.data().toJson()); });
    server.route(u"/__admin/data"_s, Method::Post, [this](const QHttpServerRequest &request) {
        const QJsonDocument json = QJsonDocument::fromJson(request.body());
        QString error;
        std::optional<MarketData> data =
            json.isObject() ? MarketData::fromJson(json.object(), &error) : std::nullopt;
        if (!data)
            return refused(error.isEmpty() ? u"a JSON object is expected"_s : error);
        m_marketplace.setInitialData(std::move(*data));
        return QHttpServerResponse(done);
    });
}
