#include "app/mainwindow.h"

#include "app/datamodule.h"
#include "app/mainwindowbrowsers.h"
#include "app/parceltracking.h"
#include "base/messagebox.h"
#include "download/orderdownloadrun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>

// The order download run of both panes: the button's tag is the side it downloads for. The
// parcel tracks follow a bought download.

void TfrmMain::buildDownloadRun()
{
    m_downloadRun = std::make_unique<OrderDownloadRun>(
        *m_browsers->source, *m_browsers->get, store(), m_progress, m_debugTrace, m_login,
        m_data.settings(), m_timerBizOrder,
        [this] { m_browsers->marketplaceLogin->LoginAgainForDownload(); },
        [this](Side side) {
            RefreshData(side);
            if (side == Side::Bought)
                m_parcelTracking->refreshBoughtTracks(true);
        });
    m_parcelTracking = std::make_unique<ParcelTracking>(
        store(), *m_browsers->get, m_progress, m_login, *m_browsers->marketplaceLogin,
        m_data.settings().marketplaceTradeHost, this);
}

void TfrmMain::_RefreshTracksClick()
{
    if (processPanelShows())
        return;
    m_parcelTracking->refreshBoughtTracks(false);
}

void TfrmMain::_ParcelWatchClick()
{
    m_parcelTracking->showWatchWindow();
}

void TfrmMain::_GetOrders_SourceClick(Side downloadMode)
{
    if (processPanelShows())
        return;
    const bool bought = downloadMode == Side::Bought;
    QDateEdit *from = bought ? m_sourceFrom : m_objectFrom;
    QDateEdit *to = bought ? m_sourceTo : m_objectTo;
    const QString namePrefix = bought ? QStringLiteral("_") : QStringLiteral("_obj_");
    const QString boxPrefix = namePrefix + QStringLiteral("op");

    DownloadPaneInput pane;
    pane.begin = from->date();
    pane.end = to->date();
    pane.beginText = from->text();
    pane.endText = to->text();
    for (int code = 1; code <= int(pane.boxes.size()); ++code) {
        const auto *box = findChild<QCheckBox *>(boxPrefix + QString::number(code));
        pane.boxes[code - 1] = box && box->isChecked();
    }
    pane.accountText = (bought ? m_usersSource : m_usersObject)->currentText();
    const auto *fullDownload = findChild<QCheckBox *>(namePrefix + QStringLiteral("FullDownload"));
    pane.fullDownload = fullDownload && fullDownload->isChecked();

    // The run counts as under way while its list walk and its ticks wait for pages.
    RunCommand([&] {
        switch (m_downloadRun->_GetOrders_SourceClick(downloadMode, pane)) {
        case OrderDownloadRun::StartResult::MissingBeginDate:
            from->setFocus();
            break;
        case OrderDownloadRun::StartResult::MissingEndDate:
            to->setFocus();
            break;
        case OrderDownloadRun::StartResult::NoStatusChecked:
            if (auto *first = findChild<QCheckBox *>(boxPrefix + u'1'))
                first->setFocus();
            break;
        default:
            break;
        }
    });
}

void TfrmMain::_TimerBizOrderTimer()
{
    m_timerBizOrder.stop(); // every tick is armed again by whoever wants the next one
    RunCommand([this] { m_downloadRun->_TimerBizOrderTimer(); });
}
