// The main window's batch shipping: the consign driver in the send browser, the run over the
// ticked sold rows on _TimerBizOrderSend, and the courier base data import.

#include "mainwindow.h"

#include "batchshipping.h"
#include "busyregistry.h"
#include "consigndriver.h"
#include "datamodule.h"
#include "logisticstable.h"
#include "mainwindowbrowsers.h"
#include "messagebox.h"
#include "orderlists.h"

#include <QCheckBox>
#include <QTreeView>

void TfrmMain::buildShipping()
{
    m_consignDriver = std::make_unique<ConsignDriver>(*m_browsers->send, store(), m_debugTrace,
                                                      m_data.settings().marketplaceLogisticsHost);
    m_batchShipping = std::make_unique<BatchShippingRun>(
        *m_orderLists->model(SoldSide), m_progress,
        [this](const QString &orderNumber, const QString &company, const QString &waybill,
               const QString &shippingMethod) {
            return m_consignDriver->PostWebSend(orderNumber, company, waybill, shippingMethod);
        });
}

void TfrmMain::_SendClick()
{
    switch (m_batchShipping->start()) {
    case BatchShippingRun::StartResult::Started:
        m_timerBizOrderSend.start();
        break;
    case BatchShippingRun::StartResult::NothingTicked:
        m_listObject->setFocus();
        break;
    case BatchShippingRun::StartResult::Busy:
    case BatchShippingRun::StartResult::Declined:
        break;
    }
}

void TfrmMain::_TimerBizOrderSendTimer()
{
    m_timerBizOrderSend.stop();
    // The step waits for pages and pauses with the event loop running; it is work under way.
    const BusyScope busy(QStringLiteral("batch shipping"));
    RunCommand([this] {
        if (m_batchShipping->step(m_ignoreError->isChecked()))
            m_timerBizOrderSend.start();
    });
}

void TfrmMain::NImportEMSClick()
{
    RunCommand([this] { ImportLogisticsBaseData(store(), m_progress, m_debugTrace); });
}
