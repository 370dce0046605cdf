// The main window's batch shipping: the consign driver in the send browser, the run over the
// ticked sold rows on _TimerBizOrderSend, the shipment journal's window and the courier base data
// import.

#include "app/mainwindow.h"

#include "app/boxprompts.h"
#include "app/datamodule.h"
#include "app/mainwindowbrowsers.h"
#include "app/shipmentwindows.h"
#include "base/messagebox.h"
#include "shipping/batchshipping.h"
#include "shipping/consigndriver.h"
#include "shipping/logisticstable.h"
#include "views/orderlists.h"
#include "views/refunddesk.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QTreeView>

void MainWindow::buildShipping()
{
    m_consignDriver = std::make_unique<ConsignDriver>(
        *m_browsers->send, store(), m_debugTrace, BoxPrompts::shared(),
        m_data.settings().marketplaceLogisticsHost, m_context.dataFolder);
    BatchShippingRun::Services services = ConsignServices(*m_consignDriver, store());
    // The day's run reads what became of each post for its report.
    services.ship = [this, ship = std::move(services.ship)](const ShipmentRow &row) {
        const ShipResult result = ship(row);
        m_dayRun->posted(row, result);
        return result;
    };
    services.reconcile = [this] { return settleOpenShipments(); };
    services.preview = [this](const QList<PlannedShipment> &plan) {
        ShipmentPreviewDialog preview(plan, this);
        preview.exec();
    };
    m_batchShipping =
        std::make_unique<BatchShippingRun>(*m_orderLists->model(Side::Sold), m_progress,
                                           m_debugTrace, BoxPrompts::shared(), std::move(services));
    // A sell login settles the posts an earlier run left without an outcome, unless a download
    // resumes at once: then the next batch settles them before it starts. The login leaves its
    // notice on the panel, which the operator closes with 取消: the settling starts after that,
    // so that this cancel does not end it.
    MarketplaceLogin *login = m_browsers->marketplaceLogin.get();
    connect(login, &MarketplaceLogin::sellAccountSignedIn, this, [this] {
        m_reconcileAfterLogin = m_login.resumeAfterLogin != 1;
        reconcileOncePanelCloses();
    });
    connect(login, &MarketplaceLogin::signedOut, this, [this](Side side) {
        if (side == Side::Sold)
            m_reconcileAfterLogin = false;
    });
    connect(&m_progress, &ProgressPanel::visibilityChanged, this,
            &MainWindow::reconcileOncePanelCloses);
}

void MainWindow::reconcileOncePanelCloses()
{
    if (!m_reconcileAfterLogin || m_progress.isVisible())
        return;
    m_reconcileAfterLogin = false;
    // After the cancel that closed the panel has set its flag, which the settling clears.
    QTimer::singleShot(0, this, &MainWindow::reconcileShipments);
}

ReconcileReport MainWindow::settleOpenShipments()
{
    const QString account = m_login.currentSellAccountShort;
    if (m_consignDriver->journal().unsettled(account).isEmpty())
        return {};
    const auto done = qScopeGuard([this] { m_progress.hide(); });
    m_progress.clearCancelRequested();
    m_progress.ShowProcessPanel(Side::Sold);
    m_progress.setCaption(QStringLiteral("正在核对上次未完成的发货..."));
    m_progress.show();
    return m_consignDriver->reconcileAll(account);
}

void MainWindow::reconcileShipments()
{
    if (m_progress.isRunUnderWay())
        return; // a batch settles them itself before it starts
    bool settled = false;
    RunCommand([this, &settled] {
        m_progress.setRunUnderWay(QStringLiteral("shipment reconciliation"), true);
        const auto done = qScopeGuard([this] {
            m_progress.setRunUnderWay(QStringLiteral("shipment reconciliation"), false);
        });
        const ReconcileReport report = settleOpenShipments();
        for (const QString &order : report.unknown)
            m_debugTrace.addLine(QStringLiteral("发货结果未知: 订单 ") + order);
        for (const QString &page : report.savedPages)
            m_debugTrace.addLine(QStringLiteral("无法识别的发货页面已保存: ") + page);
        if (report.sessionEnded)
            MessageBox::error(BatchShippingRun::sessionEndedText());
        settled = true;
    });
    if (settled)
        m_orderLists->RefreshData(Side::Sold);
}

void MainWindow::startBatchShipping()
{
    RunCommand([this] {
        switch (m_batchShipping->start()) {
        case BatchShippingRun::StartResult::Started:
            m_shippingTimer.start();
            break;
        case BatchShippingRun::StartResult::NothingTicked:
            orderList(Side::Sold)->setFocus();
            break;
        case BatchShippingRun::StartResult::Busy:
        case BatchShippingRun::StartResult::Declined:
        case BatchShippingRun::StartResult::SessionEnded:
            break;
        }
    });
}

void MainWindow::stepShipping()
{
    // The step waits for pages with the event loop running; the run counts as under way until its
    // last step has ended it.
    m_shippingTimer.stop();
    RunCommand([this] {
        // The day's run lets failed posts pass up to its own limit.
        if (m_batchShipping->step(m_dayShipping || m_ignoreShippingErrors->isChecked()))
            m_shippingTimer.start();
        else
            updateDayGlance();
    });
}

void MainWindow::showShipmentJournal()
{
    ShipmentJournalWindow window(m_consignDriver->journal(), this);
    window.exec();
}

void MainWindow::showRefundDesk()
{
    RefundDesk desk(store());
    RefundWindow window(desk, m_login.currentSellAccountShort, paneFilter(Side::Sold),
                        m_orderLists->associationMode(), this);
    showProgressOver(&window);
    window.exec();
}

void MainWindow::importCourierBaseData()
{
    RunCommand([this] {
        ImportLogisticsBaseData(store(), m_progress, m_debugTrace, BoxPrompts::shared());
    });
}
