// The main window's widgets and timers, with the object names the rest of the program
// and the operator script find them by.

#include "app/mainwindow.h"

#include "app/artwork.h"
#include "app/checkpane.h"
#include "app/draggablepanel.h"
#include "app/mainwindowbrowsers.h"
#include "app/marqueelabel.h"
#include "app/panenames.h"
#include "app/processpanelwidget.h"
#include "app/windowmemory.h"
#include "base/busyregistry.h"
#include "views/refreshstatement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The check pane's width beside the sold list when the window opens.
constexpr int checkPaneWidth = 400;

QTreeView *newOrderList(const QString &name, QWidget *parent)
{
    auto *list = new QTreeView(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

// A row of tool buttons: a plain panel, so that no command is ever folded away when the window
// is narrow.
QWidget *newToolbarRow(const QString &name, QWidget *parent)
{
    auto *row = new QFrame(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    return row;
}

void addToRow(QWidget *row, QWidget *widget)
{
    row->layout()->addWidget(widget);
}

void addRowSeparator(QWidget *row)
{
    auto *line = new QFrame(row);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    addToRow(row, line);
}

void endRow(QWidget *row)
{
    qobject_cast<QHBoxLayout *>(row->layout())->addStretch(1);
}

} // namespace

QWidget *MainWindow::buildFilterBar(Side side, QWidget *parent)
{
    const PaneNames &names = NamesOfPane(side);
    Pane &filter = pane(side);
    auto *bar = new QWidget(parent);
    bar->setObjectName(names.filterPrefix + QStringLiteral("FilterBar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 6, 2);

    const auto newDateEdit = [bar](const QString &name) {
        auto *edit = new QDateEdit(bar);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setDate(QDate::currentDate());
        return edit;
    };
    filter.from = newDateEdit(names.filterPrefix + QStringLiteral("dealtime_s"));
    filter.to = newDateEdit(names.filterPrefix + QStringLiteral("dealtime_e"));
    layout->addWidget(new QLabel(QStringLiteral("成交时间:"), bar));
    layout->addWidget(filter.from);
    layout->addWidget(new QLabel(QStringLiteral("至"), bar));
    layout->addWidget(filter.to);
    layout->addSpacing(8);

    const QStringList statusTexts{QStringLiteral("卖家已发货"), QStringLiteral("买家已付款"),
                                  QStringLiteral("等待买家付款"), QStringLiteral("交易关闭"),
                                  QStringLiteral("交易成功")};
    for (int code = 1; code <= statusTexts.size(); ++code) {
        auto *box = new QCheckBox(statusTexts[code - 1], bar);
        box->setObjectName(names.filterPrefix + QStringLiteral("op") + QString::number(code));
        // The bought pane starts with "卖家已发货" ticked, the sold pane with "买家已付款".
        box->setChecked(code == (side == Side::Sold ? 2 : 1));
        layout->addWidget(box);
        filter.statusBoxes.at(code - 1) = box;
    }
    layout->addSpacing(8);
    // A download reads only the detail pages of new and changed orders unless this is ticked.
    filter.fullDownload = new QCheckBox(QStringLiteral("完整下载"), bar);
    filter.fullDownload->setObjectName(names.filterPrefix + QStringLiteral("FullDownload"));
    filter.fullDownload->setToolTip(QStringLiteral("下载时重新读取每个订单的详情页，"
                                                   "而不只读取新的和状态有变化的订单"));
    layout->addWidget(filter.fullDownload);
    layout->addSpacing(8);

    filter.keyword = new QLineEdit(bar);
    filter.keyword->setObjectName(names.keyword);
    filter.keyword->setPlaceholderText(QStringLiteral("输入订单号、运单号码、收货人信息进行搜索"));
    filter.keyword->setMinimumWidth(260);
    layout->addWidget(filter.keyword, 1);
    auto *search = new QToolButton(bar);
    search->setObjectName(names.search);
    search->setText(QStringLiteral("搜索"));
    layout->addWidget(search);
    connect(search, &QToolButton::clicked, this, [this, side] { refreshList(side); });
    connect(filter.keyword, &QLineEdit::returnPressed, this, [this, side] { refreshList(side); });
    return bar;
}

// One pane of the window: its tab, toolbar, filter bar, list and total line. The sold pane adds
// the batch shipping's controls and the debug memo's source box.
QWidget *MainWindow::buildPane(Side side)
{
    const PaneNames &names = NamesOfPane(side);
    Pane &own = pane(side);
    own.panel = new QWidget(this);
    own.panel->setObjectName(names.panel);
    if (side == Side::Bought)
        own.panel->setFixedHeight(313);
    // The panes hide the browser panels behind them, the empty part of the tab row included.
    own.panel->setAutoFillBackground(true);
    auto *tabs = new QTabWidget(own.panel);
    tabs->setObjectName(names.tabs);
    auto *page = new QWidget(tabs);
    page->setObjectName(names.page);
    tabs->addTab(page, names.tabCaption);

    own.toolbar = new QWidget(page);
    own.toolbar->setObjectName(names.toolbar);
    auto *toolbarLayout = new QVBoxLayout(own.toolbar);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    toolbarLayout->setSpacing(0);
    QWidget *toolbar = newToolbarRow(names.toolbarRow, own.toolbar);
    toolbarLayout->addWidget(toolbar);
    const auto addButton = [this, toolbar](const QString &name, const QString &caption,
                                           QMenu *menu = nullptr) {
        auto *button = new QToolButton(toolbar);
        // Before the button's command: a finished run's notice gives way to it.
        connect(button, &QToolButton::clicked, this, &MainWindow::closeFinishedPanel);
        button->setAutoRaise(true);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (menu) {
            button->setMenu(menu);
            button->setPopupMode(QToolButton::InstantPopup);
        }
        addToRow(toolbar, button);
        return button;
    };

    addToRow(toolbar, new QLabel(names.accountCaption, toolbar));
    own.accounts = new QComboBox(toolbar);
    own.accounts->setObjectName(names.accounts);
    own.accounts->setMinimumWidth(150);
    addToRow(toolbar, own.accounts);
    connect(own.accounts, &QComboBox::activated, this, [this, side] { chooseAccount(side); });

    QToolButton *login = addButton(names.login, QStringLiteral("登录"));
    login->setProperty("Tag", 0);
    connect(login, &QToolButton::clicked, this, [this, side] { logIn(side); });
    QToolButton *download = addButton(names.download, names.downloadCaption);
    download->setProperty("Tag", SideNumber(side));
    download->setEnabled(false);
    connect(download, &QToolButton::clicked, this, [this, side] { downloadOrders(side); });
    if (side == Side::Sold) {
        QToolButton *send = addButton(QStringLiteral("_Send"), QStringLiteral("开始批量发货"));
        send->setEnabled(false);
        connect(send, &QToolButton::clicked, this, &MainWindow::startBatchShipping);
        QToolButton *day = addButton(QStringLiteral("_RunDay"), QStringLiteral("一键发货"));
        day->setToolTip(QStringLiteral("依次登录每个参与一键发货的帐号: 下载订单, 刷新, "
                                       "发货自动勾选的订单, 最后显示今日发货报告"));
        connect(day, &QToolButton::clicked, this, [this] { runDay(DayRun::Start::ByHand); });
    }
    addRowSeparator(toolbar);
    connect(addButton(names.refresh, QStringLiteral("刷新")), &QToolButton::clicked, this,
            [this, side] { refreshList(side); });
    addRowSeparator(toolbar);
    addButton(names.selectButton, QStringLiteral("选择"), m_menus.value(names.selectMenu));
    addButton(names.deleteButton, QStringLiteral("删除"), m_menus.value(names.deleteMenu));
    addButton(names.importButton, QStringLiteral("导入"), m_menus.value(names.importMenu));
    connect(addButton(names.exportButton, QStringLiteral("导出")), &QToolButton::clicked, this,
            [this, side, prefix = names.exportPrefix] { exportList(side, prefix); });
    if (side == Side::Sold) {
        addRowSeparator(toolbar);
        connect(addButton(QStringLiteral("_ProfitButton"), QStringLiteral("经营概况")),
                &QToolButton::clicked, this, &MainWindow::showProfit);
        m_checkPaneButton = addButton(QStringLiteral("_CheckPaneButton"), QStringLiteral("核对"));
        m_checkPaneButton->setCheckable(true);
        m_checkPaneButton->setToolTip(
            QStringLiteral("在列表右边并排显示选中的卖出订单和它对应的采购订单"));
        addRowSeparator(toolbar);
        QWidget *secondRow = newToolbarRow(QStringLiteral("_ObjectToolbarRow2"), own.toolbar);
        toolbarLayout->addWidget(secondRow);
        addShippingControls(toolbar, secondRow);
        endRow(secondRow);
    }
    endRow(toolbar);

    QWidget *filter = buildFilterBar(side, page);

    own.list = newOrderList(names.list, page);
    connect(own.list, &QTreeView::customContextMenuRequested, this, [this, side](const QPoint &at) {
        pane(side).popupMenu->popup(pane(side).list->viewport()->mapToGlobal(at));
    });

    auto *totalLine = new QWidget(page);
    auto *totalLayout = new QHBoxLayout(totalLine);
    totalLayout->setContentsMargins(0, 0, 6, 0);
    own.total = new QLabel(totalLine);
    own.total->setObjectName(names.total);
    own.total->setContentsMargins(6, 2, 6, 2);
    totalLayout->addWidget(own.total, 1);
    if (side == Side::Sold) {
        m_debugDetail = new QCheckBox(QStringLiteral("调试时,显示源代码"), totalLine);
        m_debugDetail->setObjectName(QStringLiteral("_DebugDetail"));
        QPalette red = m_debugDetail->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        m_debugDetail->setPalette(red);
        m_debugDetail->setVisible(false);
        connect(m_debugDetail, &QCheckBox::toggled, &m_debugTrace, &DebugTrace::setDetailTicked);
        totalLayout->addWidget(m_debugDetail);
    }

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(own.toolbar);
    layout->addWidget(filter);
    if (side == Side::Sold) {
        // The check pane beside the sold list: the highlighted row and its purchase.
        auto *splitter = new QSplitter(Qt::Horizontal, page);
        splitter->setObjectName(QStringLiteral("_SoldSplitter"));
        splitter->setChildrenCollapsible(false);
        splitter->addWidget(own.list);
        m_checkPane = new CheckPane(store(), splitter);
        m_checkPane->setMinimumWidth(260);
        splitter->addWidget(m_checkPane);
        splitter->setStretchFactor(0, 1);
        splitter->setSizes({1000, checkPaneWidth});
        const bool shown = m_windowMemory->flag(QStringLiteral("checkPane"), true);
        m_checkPane->setVisible(shown);
        m_checkPaneButton->setChecked(shown);
        connect(m_checkPaneButton, &QToolButton::toggled, this, [this](bool on) {
            m_checkPane->setVisible(on);
            m_windowMemory->setFlag(QStringLiteral("checkPane"), on);
        });
        layout->addWidget(splitter, 1);
    } else {
        layout->addWidget(own.list, 1);
    }
    layout->addWidget(totalLine);

    auto *paneLayout = new QVBoxLayout(own.panel);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(tabs);
    return own.panel;
}

void MainWindow::addShippingControls(QWidget *toolbar, QWidget *secondRow)
{
    addToRow(toolbar, new QLabel(QStringLiteral(" 关联值: "), toolbar));
    m_associationMode = new QComboBox(toolbar);
    m_associationMode->setObjectName(QStringLiteral("_Uniqid"));
    const QStringList modes{QStringLiteral("不使用关联"),         QStringLiteral("收货地址"),
                            QStringLiteral("买卖订单号"),         QStringLiteral("收货人+手机号"),
                            QStringLiteral("收货人+手机号+电话"), QStringLiteral("智能匹配")};
    for (int mode = NoAssociation; mode < AssociationModeCount; ++mode)
        m_associationMode->addItem(modes[mode], QString::number(mode));
    m_associationMode->setCurrentIndex(NoAssociation);
    addToRow(toolbar, m_associationMode);
    connect(m_associationMode, &QComboBox::activated, this, &MainWindow::changeAssociationMode);

    m_ignoreShippingErrors = new QCheckBox(QStringLiteral("忽略发货错误"), secondRow);
    m_ignoreShippingErrors->setObjectName(QStringLiteral("_IgnoreError"));
    addToRow(secondRow, m_ignoreShippingErrors);
    connect(m_ignoreShippingErrors, &QCheckBox::clicked, this,
            &MainWindow::applyIgnoreShippingErrors);
}

void MainWindow::buildBrowserPanels(QWidget *clientArea)
{
    // Small panels behind the lists; each gets its browser view in its layout. They are never
    // seen, except the login panel when the operator must act in it.
    const auto placePanel = [](QWidget *panel, const char *name, const QRect &geometry) {
        panel->setObjectName(QLatin1String(name));
        panel->setGeometry(geometry);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        return panel;
    };
    const auto newPanel = [clientArea, &placePanel](const char *name, const QRect &geometry) {
        return placePanel(new QWidget(clientArea), name, geometry);
    };
    m_browserPanels.append(newPanel("_PanelWebBrowserSource", QRect(0, 120, 200, 150)));
    m_browserPanels.append(newPanel("_PanelWebBrowserGet", QRect(210, 120, 200, 150)));
    m_browserPanels.append(newPanel("_PanelWebBrowserSend", QRect(420, 120, 200, 150)));

    // The operator drags the login panel by its surface.
    m_loginPanel = new DraggablePanel(clientArea);
    placePanel(m_loginPanel, "_PanelWebBrowserLogin", QRect(0, 0, 420, 400));
    m_loginPanel->setAutoFillBackground(true);
    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(6, 4, 6, 4);
    closeRow->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"), m_loginPanel);
    close->setObjectName(QStringLiteral("RzURLLabel1"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline; border: none"));
    connect(close, &QPushButton::clicked, this,
            [this] { m_browsers->marketplaceLogin->RzURLLabel1Click(); });
    closeRow->addWidget(close);
    qobject_cast<QVBoxLayout *>(m_loginPanel->layout())->addLayout(closeRow);
    m_browserPanels.append(m_loginPanel);
}

void MainWindow::buildStatusBar()
{
    m_versionStatus = new QLabel(this);
    m_versionStatus->setObjectName(QStringLiteral("_VersionStatus"));
    m_versionStatus->setMinimumWidth(120);
    statusBar()->addWidget(m_versionStatus);
    m_dayGlance = new QLabel(this);
    m_dayGlance->setObjectName(QStringLiteral("_DayGlance"));
    statusBar()->addWidget(m_dayGlance);
    m_tipsMarquee = new MarqueeLabel(this);
    m_tipsMarquee->setObjectName(QStringLiteral("_Status_VelmTips"));
    statusBar()->addWidget(m_tipsMarquee, 1);
}

void MainWindow::buildTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(ApplicationIcon(), this);
    m_trayIcon->setObjectName(QStringLiteral("RzTrayIcon"));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    restoreFromTray();
            });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->show();
}

void MainWindow::buildTimers()
{
    const auto setUp = [this](QTimer &timer, const char *name, int interval,
                              void (MainWindow::*slot)()) {
        timer.setObjectName(QLatin1String(name));
        timer.setInterval(interval);
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, slot);
    };
    setUp(m_startupLoadTimer, "TimerLogin", 500, &MainWindow::runStartupLoad);
    setUp(m_tipsTimer, "_TimerEncoder", 1000, &MainWindow::showTips);
    setUp(m_downloadTimer, "_TimerBizOrder", 100, &MainWindow::stepDownload);
    setUp(m_shippingTimer, "_TimerBizOrderSend", 100, &MainWindow::stepShipping);
    BusyRegistry::addTimer(&m_startupLoadTimer, QStringLiteral("start-up load"));
    BusyRegistry::addTimer(&m_tipsTimer, QStringLiteral("tips fetch"));
    BusyRegistry::addTimer(&m_downloadTimer, QStringLiteral("download run"));
    BusyRegistry::addTimer(&m_shippingTimer, QStringLiteral("shipping run"));
}

void MainWindow::applyStyle()
{
    setStyleSheet(
        QStringLiteral("QMenu { background: rgb(246, 246, 246); }"
                       "QMenu::item:selected { background: rgb(185, 200, 229);"
                       " border: 1px solid rgb(48, 93, 184); color: black; }"
                       "QMenuBar::item:selected { background: rgb(185, 200, 229); }"
                       "#_SourceToolbar QToolButton:hover, #_ObjectToolbar QToolButton:hover {"
                       " background: rgb(185, 200, 229); border: 1px solid rgb(48, 93, 184); }"));
}
