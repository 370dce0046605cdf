// The main window's widgets, menus and timers, with the object names the rest of the program
// and the operator script find them by.

#include "app/mainwindow.h"

#include "app/artwork.h"
#include "app/draggablepanel.h"
#include "app/marqueelabel.h"
#include "app/processpanelwidget.h"
#include "base/busyregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
QAction *addMenuAction(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

QMenu *addNamedMenu(QWidget *parent, const char *name, const QString &title)
{
    auto *menu = new QMenu(title, parent);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

// The copy-text items of a list's popup menu, tagged with the cell they copy; separators follow
// the items for cells 5, 10 and 13.
QList<QPair<int, QString>> copyTextItems(bool soldList)
{
    const QString ownOrder = soldList ? QStringLiteral("订单号(卖)") : QStringLiteral("订单号(买)");
    const QString otherOrder =
        soldList ? QStringLiteral("订单号(买)") : QStringLiteral("订单号(卖)");
    const QStringList captions{QStringLiteral("成交日期"),
                               ownOrder,
                               otherOrder,
                               QStringLiteral("金额(含运费)"),
                               QStringLiteral("运费"),
                               QStringLiteral("发货时间"),
                               QStringLiteral("发货方式"),
                               QStringLiteral("物流公司"),
                               QStringLiteral("运单号码"),
                               QStringLiteral("收货地址"),
                               QStringLiteral("收货人"),
                               QStringLiteral("手机"),
                               QStringLiteral("电话"),
                               QStringLiteral("卖家昵称"),
                               QStringLiteral("下单旺旺")};
    QList<QPair<int, QString>> items;
    for (int cell = 1; cell <= captions.size(); ++cell)
        items.append({cell, QStringLiteral("复制 ") + captions[cell - 1]});
    return items;
}

QTreeView *newOrderList(const char *name, QWidget *parent)
{
    auto *list = new QTreeView(parent);
    list->setObjectName(QLatin1String(name));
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
QWidget *newToolbarRow(const char *name, QWidget *parent)
{
    auto *row = new QFrame(parent);
    row->setObjectName(QLatin1String(name));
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

QLabel *newTotalLine(const char *name, QWidget *parent)
{
    auto *total = new QLabel(parent);
    total->setObjectName(QLatin1String(name));
    total->setContentsMargins(6, 2, 6, 2);
    return total;
}
} // namespace

QToolButton *TfrmMain::addToolButton(QWidget *toolbar, const QString &name, const QString &caption,
                                     QMenu *menu)
{
    auto *button = new QToolButton(toolbar);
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
}

void TfrmMain::buildMenuBar()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("RzMenuCtrl"));

    QMenu *file = addNamedMenu(this, "_MenuFile", QStringLiteral("文件(&F)"));
    connect(addMenuAction(file, "C1", QStringLiteral("配置(&C)..")), &QAction::triggered, this,
            &TfrmMain::C1Click);
    file->addSeparator();
    connect(addMenuAction(file, "X1", QStringLiteral("退出(&X)              ")),
            &QAction::triggered, this, &TfrmMain::X1Click);
    bar->addMenu(file);

    QMenu *view = addNamedMenu(this, "_MenuView", QStringLiteral("视图(&V)"));
    connect(addMenuAction(view, "_ViewSourcePanel", QStringLiteral("显示/隐藏[已买到的宝贝]面板")),
            &QAction::triggered, this, &TfrmMain::_ViewSourcePanelClick);
    bar->addMenu(view);

    QMenu *accounts = addNamedMenu(this, "_MenuAccount", QStringLiteral("账号管理(&A)"));
    connect(addMenuAction(accounts, "A1", QStringLiteral("账号管理(&A)...   ")),
            &QAction::triggered, this, &TfrmMain::A1Click);
    bar->addMenu(accounts);

    QMenu *logistics = addNamedMenu(this, "_MenuLogistics", QStringLiteral("快递公司(&L)"));
    connect(addMenuAction(logistics, "N50", QStringLiteral("快递公司列表(&L)")),
            &QAction::triggered, this, &TfrmMain::N50Click);
    connect(addMenuAction(logistics, "_ShipmentJournal", QStringLiteral("发货记录(&J)...")),
            &QAction::triggered, this, &TfrmMain::_ShipmentJournalClick);
    bar->addMenu(logistics);

    QMenu *tools = addNamedMenu(this, "_MenuTools", QStringLiteral("工具(&T)"));
    m_importLogistics =
        addMenuAction(tools, "NImportEMS", QStringLiteral("导入快递基础数据(&I)..."));
    m_importLogistics->setVisible(false);
    connect(m_importLogistics, &QAction::triggered, this, &TfrmMain::NImportEMSClick);
    connect(addMenuAction(tools, "C2", QStringLiteral("计算器(&C)")), &QAction::triggered, this,
            &TfrmMain::C2Click);
    tools->addSeparator();
    connect(addMenuAction(tools, "_InstallSqlCe", QStringLiteral("安装 SQLCE 动态库(dll) ...  ")),
            &QAction::triggered, this, &TfrmMain::_InstallSqlCeClick);
    bar->addMenu(tools);

    QMenu *help = addNamedMenu(this, "_MenuHelp", QStringLiteral("帮助(&H)"));
    connect(addMenuAction(help, "H1", QStringLiteral("联机帮助(&H)            ")),
            &QAction::triggered, this, &TfrmMain::H1Click);
    connect(addMenuAction(help, "K1", QStringLiteral("官方网站(&K)")), &QAction::triggered, this,
            &TfrmMain::K1Click);
    connect(addMenuAction(help, "F1", QStringLiteral("意见反馈(&F)")), &QAction::triggered, this,
            &TfrmMain::F1Click);
    help->addSeparator();
    connect(addMenuAction(help, "U1", QStringLiteral("在线升级(&U)")), &QAction::triggered, this,
            &TfrmMain::U1Click);
    help->addSeparator();
    connect(addMenuAction(help, "A2", QStringLiteral("关于(&A)...")), &QAction::triggered, this,
            &TfrmMain::A2Click);
    bar->addMenu(help);

    // The hidden shortcut: the window sees it whichever of its controls has the focus.
    auto *toggleDebug = new QAction(this);
    toggleDebug->setObjectName(QStringLiteral("_ToggleDebug"));
    toggleDebug->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    toggleDebug->setShortcutContext(Qt::WindowShortcut);
    connect(toggleDebug, &QAction::triggered, this, &TfrmMain::_ToggleDebugClick);
    addAction(toggleDebug);
}

void TfrmMain::buildPopupMenus()
{
    const auto connectItem = [this](QAction *action, void (TfrmMain::*slot)()) {
        connect(action, &QAction::triggered, this, slot);
    };
    const auto connectTagged = [this](QAction *action, void (TfrmMain::*slot)(int), int tag) {
        connect(action, &QAction::triggered, this, [this, slot, tag] { (this->*slot)(tag); });
    };
    const auto addCopyMenu = [&](QMenu *parentMenu, const char *menuName, const QString &prefix,
                                 bool soldList, void (TfrmMain::*slot)(int)) {
        QMenu *copy = addNamedMenu(parentMenu, menuName, QStringLiteral("复制文本"));
        for (const auto &[cell, caption] : copyTextItems(soldList)) {
            QAction *item = copy->addAction(caption);
            item->setObjectName(prefix + QString::number(cell));
            connectTagged(item, slot, cell);
            if (cell == 5 || cell == 10 || cell == 13)
                copy->addSeparator();
        }
        parentMenu->addMenu(copy);
    };

    // Bought list: popup menu.
    m_popupMenuSource = addNamedMenu(this, "_PopupMenuSource", QString());
    QMenu *menu = m_popupMenuSource;
    connectItem(addMenuAction(menu, "N2", QStringLiteral("全选(&A)")), &TfrmMain::N2Click);
    menu->addSeparator();
    connectItem(addMenuAction(menu, "N37", QStringLiteral("勾选所有(&Q)")), &TfrmMain::N37Click);
    connectItem(addMenuAction(menu, "N38", QStringLiteral("取消所有勾选")), &TfrmMain::N38Click);
    connectItem(addMenuAction(menu, "N40", QStringLiteral("选中-勾选")), &TfrmMain::N40Click);
    connectItem(addMenuAction(menu, "N41", QStringLiteral("选中-取消勾选")), &TfrmMain::N41Click);
    menu->addSeparator();
    addCopyMenu(menu, "_CopyTextSource", QStringLiteral("_NCopyText"), false,
                &TfrmMain::_NCopyTextClick);
    menu->addSeparator();
    connectItem(addMenuAction(menu, "MenuItem7", QStringLiteral("删除选中项(&D)")),
                &TfrmMain::MenuItem7Click);
    connectItem(addMenuAction(menu, "N13", QStringLiteral("删除所有")), &TfrmMain::N13Click);
    menu->addSeparator();
    connectItem(addMenuAction(menu, "T2", QStringLiteral("打开所选项网页地址-订单号(&T)")),
                &TfrmMain::T2Click);
    connectItem(addMenuAction(menu, "R1", QStringLiteral("打开所选项网页地址-订单号[卖](&R)")),
                &TfrmMain::R1Click);
    menu->addSeparator();
    QMenu *exchange = addNamedMenu(menu, "_ImportExportSource", QStringLiteral("导入/导出"));
    connectTagged(addMenuAction(exchange, "N33", QStringLiteral("导入(&I)...")), &TfrmMain::N3Click,
                  0);
    connectTagged(addMenuAction(exchange, "N34", QStringLiteral("导入(追加)...")),
                  &TfrmMain::N3Click, 1);
    connectItem(addMenuAction(exchange, "N43", QStringLiteral("下载导入文件样式模版...")),
                &TfrmMain::N45Click);
    exchange->addSeparator();
    connectItem(addMenuAction(exchange, "O1", QStringLiteral("导出(&O)...")),
                &TfrmMain::_exportClick);
    menu->addMenu(exchange);

    // Sold list: popup menu.
    m_popupMenuObject = addNamedMenu(this, "_PopupMenuObject", QString());
    menu = m_popupMenuObject;
    connectItem(addMenuAction(menu, "MenuItem22", QStringLiteral("全选(&A)")),
                &TfrmMain::MenuItem22Click);
    menu->addSeparator();
    connectItem(addMenuAction(menu, "MenuItem24", QStringLiteral("勾选所有(&Q)")),
                &TfrmMain::MenuItem24Click);
    connectItem(addMenuAction(menu, "MenuItem25", QStringLiteral("取消所有勾选")),
                &TfrmMain::MenuItem25Click);
    connectItem(addMenuAction(menu, "MenuItem27", QStringLiteral("选中-勾选")),
                &TfrmMain::MenuItem27Click);
    connectItem(addMenuAction(menu, "MenuItem28", QStringLiteral("选中-取消勾选")),
                &TfrmMain::MenuItem28Click);
    connectItem(addMenuAction(menu, "N53", QStringLiteral("选中临时设为[虚拟物品]")),
                &TfrmMain::N53Click);
    menu->addSeparator();
    addCopyMenu(menu, "_CopyTextObject", QStringLiteral("MenuItem34_"), true,
                &TfrmMain::MenuItem34Click);
    menu->addSeparator();
    connectItem(addMenuAction(menu, "MenuItem30", QStringLiteral("删除选中项(&D)")),
                &TfrmMain::MenuItem30Click);
    connectItem(addMenuAction(menu, "MenuItem31", QStringLiteral("删除所有")),
                &TfrmMain::MenuItem31Click);
    menu->addSeparator();
    connectItem(addMenuAction(menu, "MenuItem60", QStringLiteral("打开所选项网页地址-订单号(&T)")),
                &TfrmMain::MenuItem60Click);
    connectItem(
        addMenuAction(menu, "MenuItem59", QStringLiteral("打开所选项网页地址-订单号[买](&R)")),
        &TfrmMain::MenuItem59Click);
    menu->addSeparator();
    exchange = addNamedMenu(menu, "_ImportExportObject", QStringLiteral("导入/导出"));
    connectTagged(addMenuAction(exchange, "MenuItem6", QStringLiteral("导入(&I)...")),
                  &TfrmMain::MenuItem53Click, 0);
    connectTagged(addMenuAction(exchange, "MenuItem9", QStringLiteral("导入(追加)...")),
                  &TfrmMain::MenuItem53Click, 1);
    connectItem(addMenuAction(exchange, "MenuItem11", QStringLiteral("下载导入文件样式模版...")),
                &TfrmMain::MenuItem55Click);
    exchange->addSeparator();
    connectItem(addMenuAction(exchange, "MenuItem57", QStringLiteral("导出(&O)...")),
                &TfrmMain::MenuItem57Click);
    menu->addMenu(exchange);

    // Tray icon menu.
    m_popupMenuTray = addNamedMenu(this, "_PopupMenuTray", QString());
    connectItem(addMenuAction(m_popupMenuTray, "_TrayShow", QStringLiteral("显示主界面")),
                &TfrmMain::_TrayShowClick);
    m_popupMenuTray->addSeparator();
    connectItem(addMenuAction(m_popupMenuTray, "_TrayExit", QStringLiteral("退出软件       ")),
                &TfrmMain::_TrayExitClick);
}

QWidget *TfrmMain::buildFilterBar(const QString &prefix, const QString &keywordName,
                                  const QString &searchName, QDateEdit *&from, QDateEdit *&to,
                                  QLineEdit *&keyword, QToolButton *&search)
{
    auto *bar = new QWidget(this);
    bar->setObjectName(prefix + QStringLiteral("FilterBar"));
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
    from = newDateEdit(prefix + QStringLiteral("dealtime_s"));
    to = newDateEdit(prefix + QStringLiteral("dealtime_e"));
    layout->addWidget(new QLabel(QStringLiteral("成交时间:"), bar));
    layout->addWidget(from);
    layout->addWidget(new QLabel(QStringLiteral("至"), bar));
    layout->addWidget(to);
    layout->addSpacing(8);

    const QStringList statusTexts{QStringLiteral("卖家已发货"), QStringLiteral("买家已付款"),
                                  QStringLiteral("等待买家付款"), QStringLiteral("交易关闭"),
                                  QStringLiteral("交易成功")};
    const bool soldPane = prefix == QLatin1String("_obj_");
    for (int code = 1; code <= statusTexts.size(); ++code) {
        auto *box = new QCheckBox(statusTexts[code - 1], bar);
        box->setObjectName(prefix + QStringLiteral("op") + QString::number(code));
        // The bought pane starts with "卖家已发货" ticked, the sold pane with "买家已付款".
        box->setChecked(code == (soldPane ? 2 : 1));
        layout->addWidget(box);
    }
    layout->addSpacing(8);
    // A download reads only the detail pages of new and changed orders unless this is ticked.
    auto *fullDownload = new QCheckBox(QStringLiteral("完整下载"), bar);
    fullDownload->setObjectName(prefix + QStringLiteral("FullDownload"));
    fullDownload->setToolTip(QStringLiteral("下载时重新读取每个订单的详情页，"
                                            "而不只读取新的和状态有变化的订单"));
    layout->addWidget(fullDownload);
    layout->addSpacing(8);

    keyword = new QLineEdit(bar);
    keyword->setObjectName(keywordName);
    keyword->setPlaceholderText(QStringLiteral("输入订单号、运单号码、收货人信息进行搜索"));
    keyword->setMinimumWidth(260);
    layout->addWidget(keyword, 1);
    search = new QToolButton(bar);
    search->setObjectName(searchName);
    search->setText(QStringLiteral("搜索"));
    layout->addWidget(search);
    return bar;
}

QWidget *TfrmMain::buildSourcePane()
{
    m_panelSource = new QWidget(this);
    m_panelSource->setObjectName(QStringLiteral("_PanelSource"));
    m_panelSource->setFixedHeight(313);
    // The panes hide the browser panels behind them, the empty part of the tab row included.
    m_panelSource->setAutoFillBackground(true);
    auto *tabs = new QTabWidget(m_panelSource);
    tabs->setObjectName(QStringLiteral("_PageControlSource"));
    auto *page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("_TabSheetSource"));
    tabs->addTab(page, QStringLiteral("已买到的宝贝"));

    m_sourceToolbar = newToolbarRow("_SourceToolbar", page);
    QWidget *toolbar = m_sourceToolbar;
    addToRow(toolbar, new QLabel(QStringLiteral("淘宝帐号(买):"), toolbar));
    m_usersSource = new QComboBox(toolbar);
    m_usersSource->setObjectName(QStringLiteral("_Users_SRC"));
    m_usersSource->setMinimumWidth(150);
    addToRow(toolbar, m_usersSource);
    connect(m_usersSource, &QComboBox::activated, this, &TfrmMain::_Users_SRCChange);

    QToolButton *login =
        addToolButton(toolbar, QStringLiteral("_LoginSource"), QStringLiteral("登录"));
    login->setProperty("Tag", 0);
    connect(login, &QToolButton::clicked, this, &TfrmMain::_LoginSourceClick);
    QToolButton *download =
        addToolButton(toolbar, QStringLiteral("_GetOrders_Source"), QStringLiteral("下载订单(买)"));
    download->setProperty("Tag", BoughtSide);
    download->setEnabled(false);
    connect(download, &QToolButton::clicked, this, [this] { _GetOrders_SourceClick(BoughtSide); });
    addRowSeparator(toolbar);
    connect(addToolButton(toolbar, QStringLiteral("_RefreshSource"), QStringLiteral("刷新")),
            &QToolButton::clicked, this, &TfrmMain::_RefreshSourceClick);
    addRowSeparator(toolbar);

    QMenu *select = addNamedMenu(this, "_PopupMenuSelect", QString());
    connect(addMenuAction(select, "_Select_SelectAll", QStringLiteral("全选(&A)")),
            &QAction::triggered, this, &TfrmMain::N2Click);
    select->addSeparator();
    connect(addMenuAction(select, "_Select_CheckAll", QStringLiteral("勾选所有(&Q)")),
            &QAction::triggered, this, &TfrmMain::N37Click);
    connect(addMenuAction(select, "_Select_UncheckAll", QStringLiteral("取消勾选所有")),
            &QAction::triggered, this, &TfrmMain::N38Click);
    connect(addMenuAction(select, "_Select_CheckSelected", QStringLiteral("选中勾选")),
            &QAction::triggered, this, &TfrmMain::N40Click);
    connect(addMenuAction(select, "_Select_UncheckSelected", QStringLiteral("选中取消勾选")),
            &QAction::triggered, this, &TfrmMain::N41Click);
    addToolButton(toolbar, QStringLiteral("_SelectSource"), QStringLiteral("选择"), select);

    QMenu *remove = addNamedMenu(this, "_PopupMenuDelete", QString());
    connect(addMenuAction(remove, "_Delete_Selected", QStringLiteral("删除选中项(&D)")),
            &QAction::triggered, this, &TfrmMain::MenuItem7Click);
    connect(addMenuAction(remove, "_Delete_All", QStringLiteral("删除所有")), &QAction::triggered,
            this, &TfrmMain::N13Click);
    addToolButton(toolbar, QStringLiteral("_DeleteSelectedItem"), QStringLiteral("删除"), remove);

    QMenu *import = addNamedMenu(this, "_PopupMenuImport", QString());
    connect(addMenuAction(import, "N3", QStringLiteral("导入(&I)...")), &QAction::triggered, this,
            [this] { N3Click(0); });
    connect(addMenuAction(import, "N44", QStringLiteral("导入(追加)...")), &QAction::triggered,
            this, [this] { N3Click(1); });
    import->addSeparator();
    connect(addMenuAction(import, "N45", QStringLiteral("下载导入文件样式模版...")),
            &QAction::triggered, this, &TfrmMain::N45Click);
    addToolButton(toolbar, QStringLiteral("_Import"), QStringLiteral("导入"), import);
    connect(addToolButton(toolbar, QStringLiteral("_export"), QStringLiteral("导出")),
            &QToolButton::clicked, this, &TfrmMain::_exportClick);
    endRow(toolbar);

    QDateEdit *from = nullptr;
    QDateEdit *to = nullptr;
    QLineEdit *keyword = nullptr;
    QToolButton *search = nullptr;
    QWidget *filter = buildFilterBar(QStringLiteral("_"), QStringLiteral("_SourceKeyword"),
                                     QStringLiteral("_SourceSearch"), from, to, keyword, search);
    m_sourceFrom = from;
    m_sourceTo = to;
    connect(search, &QToolButton::clicked, this, &TfrmMain::_SourceSearchClick);
    connect(keyword, &QLineEdit::returnPressed, this, &TfrmMain::_SourceSearchClick);

    m_listSource = newOrderList("_RzListViewSource", page);
    connect(m_listSource, &QTreeView::customContextMenuRequested, this, [this](const QPoint &at) {
        m_popupMenuSource->popup(m_listSource->viewport()->mapToGlobal(at));
    });

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(filter);
    layout->addWidget(m_listSource, 1);
    layout->addWidget(newTotalLine("_PanelSource_Total", page));

    auto *paneLayout = new QVBoxLayout(m_panelSource);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(tabs);
    return m_panelSource;
}

QWidget *TfrmMain::buildObjectPane()
{
    m_panelObject = new QWidget(this);
    m_panelObject->setObjectName(QStringLiteral("_PanelObject"));
    m_panelObject->setAutoFillBackground(true);
    auto *tabs = new QTabWidget(m_panelObject);
    tabs->setObjectName(QStringLiteral("_PageControlObject"));
    auto *page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("_TabSheetObject"));
    tabs->addTab(page, QStringLiteral("已卖出的宝贝"));

    auto *toolbars = new QWidget(page);
    toolbars->setObjectName(QStringLiteral("_ObjectToolbar"));
    QWidget *toolbar = newToolbarRow("_ObjectToolbarRow1", toolbars);
    addToRow(toolbar, new QLabel(QStringLiteral("淘宝帐号(卖):"), toolbar));
    m_usersObject = new QComboBox(toolbar);
    m_usersObject->setObjectName(QStringLiteral("_Users_OBJ"));
    m_usersObject->setMinimumWidth(150);
    addToRow(toolbar, m_usersObject);
    connect(m_usersObject, &QComboBox::activated, this, &TfrmMain::_Users_OBJChange);

    QToolButton *login =
        addToolButton(toolbar, QStringLiteral("_LoginObject"), QStringLiteral("登录"));
    login->setProperty("Tag", 0);
    connect(login, &QToolButton::clicked, this, &TfrmMain::_LoginObjectClick);
    QToolButton *download =
        addToolButton(toolbar, QStringLiteral("_GetOrders_Object"), QStringLiteral("下载订单(卖)"));
    download->setProperty("Tag", SoldSide);
    download->setEnabled(false);
    connect(download, &QToolButton::clicked, this, [this] { _GetOrders_SourceClick(SoldSide); });
    QToolButton *send =
        addToolButton(toolbar, QStringLiteral("_Send"), QStringLiteral("开始批量发货"));
    send->setEnabled(false);
    connect(send, &QToolButton::clicked, this, &TfrmMain::_SendClick);
    addRowSeparator(toolbar);
    connect(addToolButton(toolbar, QStringLiteral("_RefeshObject"), QStringLiteral("刷新")),
            &QToolButton::clicked, this, &TfrmMain::_RefeshObjectClick);
    addRowSeparator(toolbar);

    QMenu *select = addNamedMenu(this, "_Obj_PopupMenuSelect", QString());
    connect(addMenuAction(select, "_Obj_Select_SelectAll", QStringLiteral("全选(&A)")),
            &QAction::triggered, this, &TfrmMain::MenuItem22Click);
    select->addSeparator();
    connect(addMenuAction(select, "_Obj_Select_CheckAll", QStringLiteral("勾选所有(&Q)")),
            &QAction::triggered, this, &TfrmMain::MenuItem24Click);
    connect(addMenuAction(select, "_Obj_Select_UncheckAll", QStringLiteral("取消勾选所有")),
            &QAction::triggered, this, &TfrmMain::MenuItem25Click);
    connect(addMenuAction(select, "_Obj_Select_CheckSelected", QStringLiteral("选中勾选")),
            &QAction::triggered, this, &TfrmMain::MenuItem27Click);
    connect(addMenuAction(select, "_Obj_Select_UncheckSelected", QStringLiteral("选中取消勾选")),
            &QAction::triggered, this, &TfrmMain::MenuItem28Click);
    select->addSeparator();
    connect(addMenuAction(select, "_Obj_Select_Virtual", QStringLiteral("选中临时设为[虚拟物品]")),
            &QAction::triggered, this, &TfrmMain::N53Click);
    addToolButton(toolbar, QStringLiteral("_SelectObject"), QStringLiteral("选择"), select);

    QMenu *remove = addNamedMenu(this, "_obj_PopupMenuDelete", QString());
    connect(addMenuAction(remove, "_Obj_Delete_Selected", QStringLiteral("删除选中项(&D)")),
            &QAction::triggered, this, &TfrmMain::MenuItem30Click);
    connect(addMenuAction(remove, "_Obj_Delete_All", QStringLiteral("删除所有")),
            &QAction::triggered, this, &TfrmMain::MenuItem31Click);
    addToolButton(toolbar, QStringLiteral("_DeleteObject"), QStringLiteral("删除"), remove);

    QMenu *import = addNamedMenu(this, "_obj_PopupMenuImport", QString());
    connect(addMenuAction(import, "MenuItem53", QStringLiteral("导入(&I)...")), &QAction::triggered,
            this, [this] { MenuItem53Click(0); });
    connect(addMenuAction(import, "MenuItem54", QStringLiteral("导入(追加)...")),
            &QAction::triggered, this, [this] { MenuItem53Click(1); });
    import->addSeparator();
    connect(addMenuAction(import, "MenuItem55", QStringLiteral("下载导入文件样式模版...")),
            &QAction::triggered, this, &TfrmMain::MenuItem55Click);
    addToolButton(toolbar, QStringLiteral("_ImportObject"), QStringLiteral("导入"), import);
    connect(addToolButton(toolbar, QStringLiteral("RzToolButton5"), QStringLiteral("导出")),
            &QToolButton::clicked, this, &TfrmMain::RzToolButton5Click);
    addRowSeparator(toolbar);

    addToRow(toolbar, new QLabel(QStringLiteral(" 关联值: "), toolbar));
    m_uniqid = new QComboBox(toolbar);
    m_uniqid->setObjectName(QStringLiteral("_Uniqid"));
    const QStringList modes{QStringLiteral("不使用关联"), QStringLiteral("收货地址"),
                            QStringLiteral("买卖订单号"), QStringLiteral("收货人+手机号"),
                            QStringLiteral("收货人+手机号+电话")};
    for (int mode = 0; mode < modes.size(); ++mode)
        m_uniqid->addItem(modes[mode], QString::number(mode));
    m_uniqid->setCurrentIndex(0);
    addToRow(toolbar, m_uniqid);
    connect(m_uniqid, &QComboBox::activated, this, &TfrmMain::_UniqidChange);

    endRow(toolbar);
    QWidget *secondRow = newToolbarRow("_ObjectToolbarRow2", toolbars);
    m_ignoreError = new QCheckBox(QStringLiteral("忽略发货错误"), secondRow);
    m_ignoreError->setObjectName(QStringLiteral("_IgnoreError"));
    addToRow(secondRow, m_ignoreError);
    endRow(secondRow);
    connect(m_ignoreError, &QCheckBox::clicked, this, &TfrmMain::_IgnoreErrorClick);

    auto *toolbarsLayout = new QVBoxLayout(toolbars);
    toolbarsLayout->setContentsMargins(0, 0, 0, 0);
    toolbarsLayout->setSpacing(0);
    toolbarsLayout->addWidget(toolbar);
    toolbarsLayout->addWidget(secondRow);

    QDateEdit *from = nullptr;
    QDateEdit *to = nullptr;
    QLineEdit *keyword = nullptr;
    QToolButton *search = nullptr;
    QWidget *filter = buildFilterBar(QStringLiteral("_obj_"), QStringLiteral("_ObjectKeyword"),
                                     QStringLiteral("_ObjectSearch"), from, to, keyword, search);
    m_objectFrom = from;
    m_objectTo = to;
    connect(search, &QToolButton::clicked, this, &TfrmMain::_ObjectSearchClick);
    connect(keyword, &QLineEdit::returnPressed, this, &TfrmMain::_ObjectSearchClick);

    m_listObject = newOrderList("_RzListViewObject", page);
    connect(m_listObject, &QTreeView::customContextMenuRequested, this, [this](const QPoint &at) {
        m_popupMenuObject->popup(m_listObject->viewport()->mapToGlobal(at));
    });

    auto *totalLine = new QWidget(page);
    auto *totalLayout = new QHBoxLayout(totalLine);
    totalLayout->setContentsMargins(0, 0, 6, 0);
    totalLayout->addWidget(newTotalLine("_PanelObject_Total", totalLine), 1);
    m_debugDetail = new QCheckBox(QStringLiteral("调试时,显示源代码"), totalLine);
    m_debugDetail->setObjectName(QStringLiteral("_DebugDetail"));
    QPalette red = m_debugDetail->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_debugDetail->setPalette(red);
    m_debugDetail->setVisible(false);
    connect(m_debugDetail, &QCheckBox::toggled, &m_debugTrace, &DebugTrace::setDetailTicked);
    totalLayout->addWidget(m_debugDetail);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbars);
    layout->addWidget(filter);
    layout->addWidget(m_listObject, 1);
    layout->addWidget(totalLine);

    auto *paneLayout = new QVBoxLayout(m_panelObject);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(tabs);
    return m_panelObject;
}

void TfrmMain::buildBrowserPanels(QWidget *clientArea)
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
    m_panelWebBrowserLogin = new DraggablePanel(clientArea);
    placePanel(m_panelWebBrowserLogin, "_PanelWebBrowserLogin", QRect(0, 0, 420, 400));
    m_panelWebBrowserLogin->setAutoFillBackground(true);
    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(6, 4, 6, 4);
    closeRow->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"), m_panelWebBrowserLogin);
    close->setObjectName(QStringLiteral("RzURLLabel1"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline; border: none"));
    connect(close, &QPushButton::clicked, this, &TfrmMain::RzURLLabel1Click);
    closeRow->addWidget(close);
    qobject_cast<QVBoxLayout *>(m_panelWebBrowserLogin->layout())->addLayout(closeRow);
    m_browserPanels.append(m_panelWebBrowserLogin);
}

void TfrmMain::buildStatusBar()
{
    m_versionStatus = new QLabel(this);
    m_versionStatus->setObjectName(QStringLiteral("_VersionStatus"));
    m_versionStatus->setMinimumWidth(120);
    statusBar()->addWidget(m_versionStatus);
    m_tipsMarquee = new MarqueeLabel(this);
    m_tipsMarquee->setObjectName(QStringLiteral("_Status_VelmTips"));
    statusBar()->addWidget(m_tipsMarquee, 1);
}

void TfrmMain::buildTrayIcon()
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

void TfrmMain::buildTimers()
{
    const auto setUp = [this](QTimer &timer, const char *name, int interval,
                              void (TfrmMain::*slot)()) {
        timer.setObjectName(QLatin1String(name));
        timer.setInterval(interval);
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, slot);
    };
    setUp(m_timerLogin, "TimerLogin", 500, &TfrmMain::TimerLoginTimer);
    setUp(m_timerEncoder, "_TimerEncoder", 1000, &TfrmMain::_TimerEncoderTimer);
    setUp(m_timerBizOrder, "_TimerBizOrder", 100, &TfrmMain::_TimerBizOrderTimer);
    setUp(m_timerBizOrderSend, "_TimerBizOrderSend", 100, &TfrmMain::_TimerBizOrderSendTimer);
    BusyRegistry::addTimer(&m_timerLogin, QStringLiteral("start-up load"));
    BusyRegistry::addTimer(&m_timerEncoder, QStringLiteral("tips fetch"));
    BusyRegistry::addTimer(&m_timerBizOrder, QStringLiteral("download run"));
    BusyRegistry::addTimer(&m_timerBizOrderSend, QStringLiteral("shipping run"));
}

void TfrmMain::SetColor()
{
    setStyleSheet(
        QStringLiteral("QMenu { background: rgb(246, 246, 246); }"
                       "QMenu::item:selected { background: rgb(185, 200, 229);"
                       " border: 1px solid rgb(48, 93, 184); color: black; }"
                       "QMenuBar::item:selected { background: rgb(185, 200, 229); }"
                       "#_SourceToolbar QToolButton:hover, #_ObjectToolbar QToolButton:hover {"
                       " background: rgb(185, 200, 229); border: 1px solid rgb(48, 93, 184); }"));
}
