#include "app/parceltracking.h"

#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "browser/marketplacelogin.h"
#include "exchange/listexport.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTableView>

using namespace Qt::StringLiterals;

ParcelWatchWindow::ParcelWatchWindow(ParcelWatch &watch, QWidget *parent)
    : QDialog(parent)
    , m_watch(watch)
    , m_days(new QSpinBox(this))
    , m_model(new QStandardItemModel(this))
{
    setObjectName(u"TfrmParcelWatch"_s);
    setWindowTitle(u"物流跟踪"_s);
    resize(1000, 480);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"显示最近发货的订单 (天):"_s, this));
    m_days->setObjectName(u"_TraceDays"_s);
    m_days->setRange(1, 30);
    m_days->setValue(watch.days());
    top->addWidget(m_days);
    top->addStretch();
    const auto addButton = [this](QBoxLayout &row, const QString &name, const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        row.addWidget(button);
        return button;
    };
    connect(addButton(*top, u"_TraceRead"_s, u"读取物流(&R)"_s), &QPushButton::clicked, this,
            &ParcelWatchWindow::readRequested);
    layout->addLayout(top);

    auto *list = new QTableView(this);
    list->setObjectName(u"_TraceList"_s);
    list->setModel(m_model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(list);

    auto *foot = new QHBoxLayout;
    foot->addStretch();
    connect(addButton(*foot, u"_TraceExport"_s, u"导出(&E)..."_s), &QPushButton::clicked, this,
            [this] {
                RunCommand(
                    [this] { ExportCSV(*m_model, u"物流跟踪_"_s, ExportRecord::CaptionAndCells); });
            });
    connect(addButton(*foot, u"_TraceClose"_s, u"关闭(&C)"_s), &QPushButton::clicked, this,
            &QDialog::close);
    layout->addLayout(foot);

    connect(m_days, &QSpinBox::valueChanged, this, [this](int days) {
        m_watch.setDays(days);
        RunCommand([this] { m_watch.reload(); });
    });
    connect(&m_watch, &ParcelWatch::rowsChanged, this, &ParcelWatchWindow::showRows);
    showRows();
}

void ParcelWatchWindow::showRows()
{
    m_model->clear();
    m_model->setHorizontalHeaderLabels(WatchRow::headers());
    for (const WatchRow &row : m_watch.rows()) {
        QList<QStandardItem *> items;
        for (const QString &cell : row.cells()) {
            auto *item = new QStandardItem(cell);
            if (row.state == WatchState::PickupOverdue)
                item->setForeground(Qt::red);
            items.append(item);
        }
        m_model->appendRow(items);
    }
}

ParcelTracking::ParcelTracking(Store &store, WebBrowser &browser, ProgressPanel &panel,
                               const LoginContext &login, const MarketplaceLogin &marketplaceLogin,
                               const QString &tradeHost, QWidget *windowParent)
    : m_store(store)
    , m_panel(panel)
    , m_login(login)
    , m_windowParent(windowParent)
    , m_walk(browser, store, panel, tradeHost)
    , m_bought(m_walk, store, panel)
    , m_watch(store, m_walk, panel)
{
    // One side is signed in at a time: the login shows the other signed out.
    connect(&marketplaceLogin, &MarketplaceLogin::signedIn, this, [this](Side side) {
        (side == Side::Bought ? m_boughtSignedIn : m_soldSignedIn) = true;
    });
    connect(&marketplaceLogin, &MarketplaceLogin::signedOut, this, [this](Side side) {
        (side == Side::Bought ? m_boughtSignedIn : m_soldSignedIn) = false;
    });
    m_watch.setReadPermission([this] {
        m_watch.setSellAccount(m_login.currentSellAccountShort);
        return m_soldSignedIn;
    });
    connect(&m_watch, &ParcelWatch::noticeRaised, this, &ParcelTracking::showNotice);
    m_pollTimer.setObjectName(u"_TimerParcelWatch"_s);
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this,
            [this] { RunCommand([this] { m_watch.poll(); }); });
    m_pollTimer.start();
}

ParcelTracking::~ParcelTracking() = default;

void ParcelTracking::refreshBoughtTracks(bool quiet)
{
    if (!m_boughtSignedIn) {
        if (!quiet)
            MessageBox::warning(u"请先登录买家账号, 再刷新物流."_s);
        return;
    }
    RunCommand(
        [this, quiet] { static_cast<void>(m_bought.run(m_login.currentBuyAccountShort, quiet)); });
}

void ParcelTracking::showWatchWindow()
{
    if (!m_window) {
        m_window = new ParcelWatchWindow(m_watch, m_windowParent);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_window, &ParcelWatchWindow::readRequested, this, &ParcelTracking::readWatchNow);
    }
    m_watch.setSellAccount(m_login.currentSellAccountShort);
    RunCommand([this] { m_watch.reload(); });
    m_window->show();
    m_window->raise();
}

void ParcelTracking::showNotice(const QString &title, const QString &text)
{
    auto *tray = m_windowParent->findChild<QSystemTrayIcon *>(u"RzTrayIcon"_s);
    if (tray && tray->isVisible())
        tray->showMessage(title, text, QSystemTrayIcon::Warning);
}

void ParcelTracking::readWatchNow()
{
    // Under another session the marketplace answers every sale with no track at all.
    if (!m_soldSignedIn) {
        MessageBox::warning(u"请先登录卖家账号, 再读取物流."_s);
        return;
    }
    if (m_panel.isBusy())
        return;
    m_watch.setSellAccount(m_login.currentSellAccountShort);
    RunCommand([this] {
        if (const QString stopped = m_watch.readNow(); !stopped.isEmpty())
            MessageBox::warning(stopped);
    });
}
