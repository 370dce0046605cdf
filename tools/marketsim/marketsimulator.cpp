#include "marketsimulator.h"

#include <QHostAddress>

MarketSimulator::MarketSimulator(QObject *parent)
    : QObject(parent)
{
    m_marketplace.install(m_server);
    m_updateService.install(m_server);
    m_tipsService.install(m_server);
}

quint16 MarketSimulator::listen(quint16 port)
{
    m_port = m_server.listen(QHostAddress::LocalHost, port);
    return m_port;
}

QString MarketSimulator::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}
