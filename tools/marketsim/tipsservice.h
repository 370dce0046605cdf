#pragma once

#include <QByteArray>
#include <QHttpServerResponder>
#include <QString>

#include <vector>

class QHttpServer;

// The maker's tips service: "QZTIPS.asp" under a base path, answering with a plain text body.
class TipsService
{
public:
    enum class State {
        Up,
        Down,    // answers 503
        Stalled, // accepts the request and never answers
    };

    // `basePath` begins and ends with "/".
    explicit TipsService(QString basePath = QStringLiteral("/tips/"));

    void install(QHttpServer &server);

    [[nodiscard]] const QString &basePath() const { return m_basePath; }
    void setBody(const QByteArray &body) { m_body = body; }
    // "text/plain" unless told, for instance "text/plain; charset=GBK".
    void setContentType(const QByteArray &contentType) { m_contentType = contentType; }
    void setState(State state) { m_state = state; }

private:
    QString m_basePath;
    QByteArray m_body;
    QByteArray m_contentType = QByteArrayLiteral("text/plain");
    State m_state = State::Up;
    std::vector<QHttpServerResponder> m_unanswered;
};
