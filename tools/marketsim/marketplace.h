#pragma once

#include "marketdata.h"

#include <QByteArray>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class AdminArea;
class ConsignArea;
class LoginArea;
class OrderArea;
class TrackArea;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;
class QTcpSocket;

// A request as the marketplace received it, for the tests to read.
struct SimRequest
{
    QString method;
    QString path;
    QString query;
    QByteArray body;
    QString contentType;
    QString sessionAccount; // the account of the request's session cookie, empty without one
    QStringList cookieNames;
};

// Something the marketplace accepted or refused: a login, later a shipment.
struct SimSubmission
{
    QString kind;    // "login", ...
    QString account; // the account it was for
    QString outcome; // "success", "wrong-password", "verification", ...
    QJsonObject details;
};

// The simulated marketplace: its data, its sessions and what it was asked, shared by its areas
// (login, administration, and the order lists, detail pages and consign page that build on it).
// Sessions live in the cookie "_sim_session"; a login also sets the lasting cookie "tracknick".
class Marketplace
{
public:
    explicit Marketplace(MarketData data = MarketData::generated());
    ~Marketplace();
    Marketplace(const Marketplace &) = delete;
    Marketplace &operator=(const Marketplace &) = delete;

    // Installs every area's routes and the request log.
    void install(QHttpServer &server);

    [[nodiscard]] const MarketData &data() const { return m_data; }
    [[nodiscard]] MarketData &data() { return m_data; }
    // The data that `reset` returns to; also makes it the current data.
    void setInitialData(MarketData data);

    // Back to the initial data, without sessions, logs or settings of the areas.
    void reset();
    // Areas register what they reset.
    void addResetHook(std::function<void()> hook);

    [[nodiscard]] LoginArea &login() { return *m_login; }
    [[nodiscard]] OrderArea &orders() { return *m_orders; }
    [[nodiscard]] ConsignArea &consign() { return *m_consign; }
    [[nodiscard]] TrackArea &tracks() { return *m_tracks; }

    // Sessions.
    [[nodiscard]] QString startSession(const QString &accountName);
    [[nodiscard]] const SimAccount *sessionAccount(const QHttpServerRequest &request) const;
    void endSession(const QHttpServerRequest &request);
    void expireAllSessions();
    [[nodiscard]] int sessionCount() const { return static_cast<int>(m_sessions.size()); }
    static constexpr auto sessionCookieName = "_sim_session";

    // Slow pages: a request for `path` whose query holds `queryPart` is taken and never answered,
    // as by a marketplace that stopped answering; the connection is closed at the next reset,
    // which also forgets the slow pages. Such requests are logged like the others.
    void addSlowPage(const QString &path, const QString &queryPart = {});
    // Later requests for the slow pages are answered again; those held stay so until the reset.
    void forgetSlowPages() { m_slowPages.clear(); }
    [[nodiscard]] bool isSlow(const QHttpServerRequest &request) const;
    // When the first request for a slow page came (milliseconds since the epoch); 0 before.
    [[nodiscard]] qint64 firstSlowRequestAt() const { return m_firstSlowRequestAt; }

    // Every page served "Cache-Control: no-store", as the marketplace's order pages are: a
    // browser keeps none of them and reads one again from the server. Off at a reset.
    void setNoStore(bool noStore) { m_noStore = noStore; }
    [[nodiscard]] bool noStore() const { return m_noStore; }
    // Sends a page's bytes with the headers every page gets.
    void writePage(QHttpServerResponder &responder, const QByteArray &bytes,
                   const QByteArray &contentType) const;

    // What was asked and submitted, oldest first. Administration requests are not logged.
    void recordRequest(const QHttpServerRequest &request);
    void recordSubmission(SimSubmission submission);
    [[nodiscard]] const QList<SimRequest> &requests() const { return m_requests; }
    [[nodiscard]] const QList<SimSubmission> &submissions() const { return m_submissions; }
    // How often each page was asked for, by its path, query and form body ("/path?query",
    // "/path body", "/path").
    [[nodiscard]] QHash<QString, int> requestCounts() const;
    [[nodiscard]] QJsonArray requestsJson() const;
    [[nodiscard]] QJsonArray submissionsJson() const;

    // Helpers for the areas' handlers.
    [[nodiscard]] static QString cookieValue(const QHttpServerRequest &request,
                                             const QByteArray &name);
    [[nodiscard]] static QString formValue(const QByteArray &body, const QString &key);
    [[nodiscard]] static QHttpServerResponse htmlPage(const QString &html);
    [[nodiscard]] static QHttpServerResponse redirect(const QString &location);

private:
    MarketData m_initialData;
    MarketData m_data;
    QHash<QString, QString> m_sessions; // token -> account name
    QList<SimRequest> m_requests;
    QList<SimSubmission> m_submissions;
    QList<std::function<void()>> m_resetHooks;
    struct SlowPage
    {
        QString path;
        QString queryPart;
    };
    QList<SlowPage> m_slowPages;
    std::vector<QHttpServerResponder> m_heldResponders;
    QList<QPointer<QTcpSocket>> m_heldSockets;
    qint64 m_firstSlowRequestAt = 0;
    bool m_noStore = false;

    void holdSlowRequest(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void releaseSlowRequests();
    std::unique_ptr<LoginArea> m_login;
    std::unique_ptr<AdminArea> m_admin;
    std::unique_ptr<OrderArea> m_orders;
    std::unique_ptr<ConsignArea> m_consign;
    std::unique_ptr<TrackArea> m_tracks;
};
