#include "app/mainwindow.h"

#include "app/boxprompts.h"
#include "app/datamodule.h"
#include "app/mainwindowbrowsers.h"
#include "app/parceltracking.h"
#include "app/processpanelwidget.h"
#include "app/shipmentwindows.h"
#include "base/messagebox.h"
#include "download/orderdownloadrun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>

// The order download run of both panes: the button's tag is the side it downloads for. The
// parcel tracks follow a bought download.

void MainWindow::buildDownloadRun()
{
    m_downloadRun = std::make_unique<OrderDownloadRun>(
        *m_browsers->source, *m_browsers->get, store(), m_progress, m_debugTrace,
        BoxPrompts::shared(), m_login, m_data.settings(), m_downloadTimer,
        [this] { m_browsers->marketplaceLogin->LoginAgainForDownload(); },
        [this](Side side) {
            refreshList(side);
            updateDayGlance();
            if (side == Side::Bought)
                m_parcelTracking->refreshBoughtTracks(true);
        });
    m_parcelTracking = std::make_unique<ParcelTracking>(
        store(), *m_browsers->get, m_progress, m_login, *m_browsers->marketplaceLogin,
        m_data.settings().marketplaceTradeHost, this);
}

void MainWindow::refreshTracks()
{
    if (processPanelShows())
        return;
    m_parcelTracking->refreshBoughtTracks(false);
}

void MainWindow::showParcelWatch()
{
    ParcelWatchWindow *window = m_parcelTracking->showWatchWindow();
    // Its reading shows its progress in front of it.
    if (!window->findChild<ProcessPanelWidget *>())
        showProgressOver(window);
}

void MainWindow::downloadOrders(Side side)
{
    if (processPanelShows())
        return;
    const Pane &filter = pane(side);
    DownloadPaneInput input;
    input.begin = filter.from->date();
    input.end = filter.to->date();
    input.beginText = filter.from->text();
    input.endText = filter.to->text();
    for (std::size_t box = 0; box < input.boxes.size(); ++box)
        input.boxes[box] = filter.statusBoxes[box]->isChecked();
    input.accountText = filter.accounts->currentText();
    input.fullDownload = filter.fullDownload->isChecked();

    // The run counts as under way while its list walk and its ticks wait for pages.
    RunCommand([&] {
        switch (m_downloadRun->start(side, input)) {
        case OrderDownloadRun::StartResult::MissingBeginDate:
            filter.from->setFocus();
            break;
        case OrderDownloadRun::StartResult::MissingEndDate:
            filter.to->setFocus();
            break;
        case OrderDownloadRun::StartResult::NoStatusChecked:
            filter.statusBoxes.front()->setFocus();
            break;
        default:
            break;
        }
    });
}

void MainWindow::stepDownload()
{
    m_downloadTimer.stop(); // every tick is armed again by whoever wants the next one
    RunCommand([this] { m_downloadRun->readNextDetailPage(); });
}
