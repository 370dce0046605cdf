#include "updateservice.h"

#include <QHttpServer>
#include <QTcpSocket>

namespace {
const QByteArray octetStream = QByteArrayLiteral("application/octet-stream");
} // namespace

void UpdateService::install(QHttpServer &server)
{
    server.route(QStringLiteral("/dorrik/versioninfo.asp"), QHttpServerRequest::Method::Get,
                 [this] { return QHttpServerResponse("text/html", m_versionText); });

    // QHttpServer 6.4 writes a response's body for HEAD as well, which the client would take for
    // the start of the next response; a HEAD answer is therefore written by hand, headers only.
    server.route(QStringLiteral("/dorrik/dorrik.exe"), QHttpServerRequest::Method::Head,
                 [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                     if (m_fault == Fault::ExecutableMissing) {
                         responder.writeStatusLine(QHttpServerResponder::StatusCode::NotFound);
                         responder.writeHeader("Content-Length", "0");
                     } else {
                         responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
                         responder.writeHeader("Content-Type", octetStream);
                         responder.writeHeader("Content-Length",
                                               QByteArray::number(m_executable.size()));
                     }
                     responder.writeBody(QByteArray());
                 });
    server.route(QStringLiteral("/dorrik/dorrik.exe"), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                     switch (m_fault) {
                     case Fault::ExecutableMissing:
                     case Fault::DownloadMissing:
                         responder.write(QHttpServerResponder::StatusCode::NotFound);
                         return;
                     case Fault::Truncated:
                         // Headers for the whole file, half of it, and the connection ends.
                         responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
                         responder.writeHeader("Content-Type", octetStream);
                         responder.writeHeader("Content-Length",
                                               QByteArray::number(m_executable.size()));
                         responder.writeBody(m_executable.left(m_executable.size() / 2));
                         responder.socket()->disconnectFromHost();
                         return;
                     case Fault::None:
                     case Fault::WrongSignature:
                     case Fault::SignatureMissing:
                         break;
                     }
                     responder.write(m_executable, octetStream);
                 });

    server.route(QStringLiteral("/dorrik/dorrik.exe.sig"), QHttpServerRequest::Method::Get, [this] {
        switch (m_fault) {
        case Fault::SignatureMissing:
        case Fault::ExecutableMissing:
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        case Fault::DownloadMissing:
        case Fault::Truncated:
            break;
        case Fault::WrongSignature: {
            QByteArray wrong = m_signature;
            if (!wrong.isEmpty())
                wrong[0] = static_cast<char>(wrong.at(0) ^ 0x01);
            return QHttpServerResponse(octetStream, wrong);
        }
        case Fault::None:
            break;
        }
        return QHttpServerResponse(octetStream, m_signature);
    });

    const auto rulesFile = [](const QByteArray &rules, const QByteArray &body) {
        return rules.isEmpty() ? QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound)
                               : QHttpServerResponse(octetStream, body);
    };
    server.route(QStringLiteral("/dorrik/couriers.json"), QHttpServerRequest::Method::Get,
                 [this, rulesFile] { return rulesFile(m_rules, m_rules); });
    server.route(QStringLiteral("/dorrik/couriers.json.sig"), QHttpServerRequest::Method::Get,
                 [this, rulesFile] { return rulesFile(m_rules, m_rulesSignature); });
}
