#include "tipsservice.h"

#include <QHttpServer>

TipsService::TipsService(QString basePath)
    : m_basePath(std::move(basePath))
{}

void TipsService::install(QHttpServer &server)
{
    server.route(m_basePath + QStringLiteral("QZTIPS.asp"), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
                     switch (m_state) {
                     case State::Up:
                         responder.write(m_body, m_contentType);
                         return;
                     case State::Down:
                         responder.write(QHttpServerResponder::StatusCode::ServiceUnavailable);
                         return;
                     case State::Stalled:
                         m_unanswered.push_back(std::move(responder));
                         return;
                     }
                 });
}
