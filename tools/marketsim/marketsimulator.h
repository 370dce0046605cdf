#pragma once

#include "marketplace.h"
#include "tipsservice.h"
#include "updateservice.h"

#include <QHttpServer>
#include <QObject>
#include <QString>

// A small stand-in for the marketplace and the maker's services, serving on loopback only. Every
// page it serves uses relative or loopback addresses. Each area of the marketplace (login, order
// lists and details, consign page, tips and update service) installs its own routes.
class MarketSimulator : public QObject
{
    Q_OBJECT

public:
    explicit MarketSimulator(QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free port. Returns the port, 0 on failure.
    quint16 listen(quint16 port = 0);
    [[nodiscard]] quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT", the origin every host setting points at in tests.
    [[nodiscard]] QString origin() const;

    [[nodiscard]] QHttpServer &server() { return m_server; }
    [[nodiscard]] Marketplace &marketplace() { return m_marketplace; }
    [[nodiscard]] UpdateService &updateService() { return m_updateService; }
    [[nodiscard]] TipsService &tipsService() { return m_tipsService; }

private:
    QHttpServer m_server;
    Marketplace m_marketplace;
    UpdateService m_updateService;
    TipsService m_tipsService;
    quint16 m_port = 0;
};
