// The main window's menus as one table of object name, caption and command: the menu bar, the
// tray icon's menu, and for each pane the list's pop-up menu and the toolbar's drop-down menus.

#include "app/mainwindow.h"

#include "app/boxprompts.h"
#include "app/datamodule.h"
#include "app/panenames.h"
#include "app/platform/shellopen.h"
#include "base/messagebox.h"
#include "exchange/listexport.h"
#include "views/orderlists.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <functional>

using namespace Qt::StringLiterals;

// One entry of a menu: a command, a sub-menu (its entries below it) or, without a name, a
// separator.
struct MenuEntry
{
    QString objectName;
    QString caption;
    std::function<void()> command{};
    std::vector<MenuEntry> subMenu{};
};

// A menu of the window; the menu bar shows those marked for it, in table order.
struct MenuDefinition
{
    QString objectName;
    QString title;
    bool inMenuBar;
    std::vector<MenuEntry> entries;
};

namespace {
const MenuEntry separator{};

// The copy-text items of a list's pop-up menu, named after the cell they copy; separators
// follow the items for cells 5, 10 and 13.
std::vector<MenuEntry> copyTextEntries(Side side, const QString &prefix,
                                       const std::function<void(int cell)> &copy)
{
    const QString ownOrder = side == Side::Sold ? u"订单号(卖)"_s : u"订单号(买)"_s;
    const QString otherOrder = side == Side::Sold ? u"订单号(买)"_s : u"订单号(卖)"_s;
    const QStringList captions{u"成交日期"_s, ownOrder,      otherOrder,    u"金额(含运费)"_s,
                               u"运费"_s,     u"发货时间"_s, u"发货方式"_s, u"物流公司"_s,
                               u"运单号码"_s, u"收货地址"_s, u"收货人"_s,   u"手机"_s,
                               u"电话"_s,     u"卖家昵称"_s, u"下单旺旺"_s};
    std::vector<MenuEntry> entries;
    for (int cell = 1; cell <= captions.size(); ++cell) {
        entries.push_back({prefix + QString::number(cell), u"复制 "_s + captions[cell - 1],
                           [copy, cell] { copy(cell); }});
        if (cell == 5 || cell == 10 || cell == 13)
            entries.push_back(separator);
    }
    return entries;
}

// `before` runs before each entry's command.
void fillMenu(QMenu *menu, const std::vector<MenuEntry> &entries,
              const std::function<void()> &before)
{
    for (const MenuEntry &entry : entries) {
        if (entry.objectName.isEmpty()) {
            menu->addSeparator();
        } else if (!entry.subMenu.empty()) {
            auto *subMenu = new QMenu(entry.caption, menu);
            subMenu->setObjectName(entry.objectName);
            fillMenu(subMenu, entry.subMenu, before);
            menu->addMenu(subMenu);
        } else {
            QAction *action = menu->addAction(entry.caption);
            action->setObjectName(entry.objectName);
            QObject::connect(action, &QAction::triggered, menu, before);
            QObject::connect(action, &QAction::triggered, menu, entry.command);
        }
    }
}
} // namespace

std::vector<MenuDefinition> MainWindow::paneMenus(Side side)
{
    const PaneNames &names = NamesOfPane(side);
    // The order lists are wired after the menus: the commands find them when they run.
    const auto selectAll = [this, side] { m_orderLists->SelectAll(side); };
    const auto checkAll = [this, side] { m_orderLists->CheckedAll(side); };
    const auto uncheckAll = [this, side] { m_orderLists->UnCheckedAll(side); };
    const auto checkSelected = [this, side] { m_orderLists->CheckedSelected(side); };
    const auto uncheckSelected = [this, side] { m_orderLists->unCheckedSelected(side); };
    const auto markVirtual = [this] { m_orderLists->N53Click(); };
    const auto deleteSelectedRows = [this, side] {
        RunCommand([this, side] { m_orderLists->DeleteSelected(side); });
    };
    const auto deleteAllRows = [this, side] {
        RunCommand([this, side] { m_orderLists->DeleteAll(side); });
    };
    const auto importReplacing = [this, side] { importOrders(side, OrderImport::Replace); };
    const auto importAppending = [this, side] { importOrders(side, OrderImport::Append); };
    const auto saveTemplate = [this, side] {
        RunCommand(
            [this, side] { DownloadTemplate(BoxPrompts::shared(), *m_orderLists->model(side)); });
    };

    std::vector<MenuEntry> popup{{names.selectAll, u"全选(&A)"_s, selectAll},
                                 separator,
                                 {names.checkAll, u"勾选所有(&Q)"_s, checkAll},
                                 {names.uncheckAll, u"取消所有勾选"_s, uncheckAll},
                                 {names.checkSelected, u"选中-勾选"_s, checkSelected},
                                 {names.uncheckSelected, u"选中-取消勾选"_s, uncheckSelected}};
    if (side == Side::Sold)
        popup.push_back({u"N53"_s, u"选中临时设为[虚拟物品]"_s, markVirtual});
    popup.insert(
        popup.end(),
        {separator,
         {names.copyMenu,
          u"复制文本"_s,
          {},
          copyTextEntries(side, names.copyPrefix,
                          [this, side](int cell) { copyCells(side, cell); })},
         separator,
         {names.deleteSelected, u"删除选中项(&D)"_s, deleteSelectedRows},
         {names.deleteAll, u"删除所有"_s, deleteAllRows},
         separator,
         {names.openOrder, u"打开所选项网页地址-订单号(&T)"_s,
          [this, side] { m_orderLists->OpenLink(side, OrderRow::OrderId); }},
         {names.openOtherOrder, u"打开所选项网页地址-订单号[%1](&R)"_s.arg(names.otherOrderMark),
          [this, side] { m_orderLists->OpenLink(side, OrderRow::OtherOrderId); }},
         separator});
    if (side == Side::Bought)
        popup.insert(
            popup.end(),
            {{u"_RefreshTracks"_s, u"刷新物流"_s, [this] { refreshTracks(); }}, separator});
    popup.insert(popup.end(),
                 {{names.importExportMenu,
                   u"导入/导出"_s,
                   {},
                   {{names.popupImport, u"导入(&I)..."_s, importReplacing},
                    {names.popupImportAppend, u"导入(追加)..."_s, importAppending},
                    {names.popupTemplate, u"下载导入文件样式模版..."_s, saveTemplate},
                    separator,
                    // The sold list's pop-up export proposes a file name without the pane's prefix.
                    {names.popupExport, u"导出(&O)..."_s,
                     [this, side, prefix = side == Side::Sold ? QString() : names.exportPrefix] {
                         exportList(side, prefix);
                     }}}}});

    const QString &prefix = names.toolbarMenuPrefix;
    std::vector<MenuEntry> select{
        {prefix + u"Select_SelectAll"_s, u"全选(&A)"_s, selectAll},
        separator,
        {prefix + u"Select_CheckAll"_s, u"勾选所有(&Q)"_s, checkAll},
        {prefix + u"Select_UncheckAll"_s, u"取消勾选所有"_s, uncheckAll},
        {prefix + u"Select_CheckSelected"_s, u"选中勾选"_s, checkSelected},
        {prefix + u"Select_UncheckSelected"_s, u"选中取消勾选"_s, uncheckSelected}};
    if (side == Side::Sold) {
        select.push_back(separator);
        select.push_back({u"_Obj_Select_Virtual"_s, u"选中临时设为[虚拟物品]"_s, markVirtual});
    }

    return {{names.popupMenu, {}, false, std::move(popup)},
            {names.selectMenu, {}, false, std::move(select)},
            {names.deleteMenu,
             {},
             false,
             {{prefix + u"Delete_Selected"_s, u"删除选中项(&D)"_s, deleteSelectedRows},
              {prefix + u"Delete_All"_s, u"删除所有"_s, deleteAllRows}}},
            {names.importMenu,
             {},
             false,
             {{names.importReplace, u"导入(&I)..."_s, importReplacing},
              {names.importAppend, u"导入(追加)..."_s, importAppending},
              separator,
              {names.importTemplate, u"下载导入文件样式模版..."_s, saveTemplate}}}};
}

void MainWindow::buildMenus()
{
    std::vector<MenuDefinition> table{
        {u"_MenuFile"_s,
         u"文件(&F)"_s,
         true,
         {{u"C1"_s, u"配置(&C).."_s, [this] { openSettings(); }},
          separator,
          {u"X1"_s, u"退出(&X)              "_s, [this] { close(); }}}},
        {u"_MenuView"_s,
         u"视图(&V)"_s,
         true,
         {{u"_ViewSourcePanel"_s, u"显示/隐藏[已买到的宝贝]面板"_s,
           [this] { toggleBoughtPane(); }}}},
        {u"_MenuAccount"_s,
         u"账号管理(&A)"_s,
         true,
         {{u"A1"_s, u"账号管理(&A)...   "_s, [this] { manageAccounts(); }}}},
        {u"_MenuLogistics"_s,
         u"快递公司(&L)"_s,
         true,
         {{u"_RunDayMenu"_s, u"一键发货(&D)"_s, [this] { runDay(DayRun::Start::ByHand); }},
          separator,
          {u"N50"_s, u"快递公司列表(&L)"_s, [this] { showCourierList(); }},
          {u"_ShipmentJournal"_s, u"发货记录(&J)..."_s, [this] { showShipmentJournal(); }},
          {u"_RefundDesk"_s, u"退款处理(&R)..."_s, [this] { showRefundDesk(); }},
          {u"_ParcelWatch"_s, u"物流跟踪(&T)..."_s, [this] { showParcelWatch(); }},
          {u"_Profit"_s, u"经营概况(&P)..."_s, [this] { showProfit(); }}}},
        {u"_MenuTools"_s,
         u"工具(&T)"_s,
         true,
         {{u"NImportEMS"_s, u"导入快递基础数据(&I)..."_s, [this] { importCourierBaseData(); }},
          {u"C2"_s, u"计算器(&C)"_s, [] { StartCalculator(); }},
          separator,
          {u"_InstallSqlCe"_s, u"安装 SQLCE 动态库(dll) ...  "_s,
           [this] { installSqlCeDriver(); }}}},
        {u"_MenuHelp"_s,
         u"帮助(&H)"_s,
         true,
         {{u"H1"_s, u"联机帮助(&H)            "_s,
           [this] { OpenWithSystem(QUrl(m_data.settings().onlineHelpPage)); }},
          {u"K1"_s, u"官方网站(&K)"_s,
           [this] { OpenWithSystem(QUrl(m_data.settings().makerHomePage)); }},
          {u"F1"_s, u"意见反馈(&F)"_s,
           [this] { OpenWithSystem(QUrl(u"mailto:"_s + m_data.settings().supportEmail)); }},
          separator,
          {u"U1"_s, u"在线升级(&U)"_s, [this] { upgradeOnline(); }},
          separator,
          {u"A2"_s, u"关于(&A)..."_s, [this] { showAbout(); }}}},
        {u"_PopupMenuTray"_s,
         {},
         false,
         {{u"_TrayShow"_s, u"显示主界面"_s, [this] { restoreFromTray(); }},
          separator,
          {u"_TrayExit"_s, u"退出软件       "_s, [this] { close(); }}}},
    };
    for (Side side : {Side::Bought, Side::Sold})
        std::ranges::move(paneMenus(side), std::back_inserter(table));

    QMenuBar *bar = nullptr;
    for (const MenuDefinition &definition : table) {
        if (definition.inMenuBar && !bar) {
            bar = menuBar();
            bar->setObjectName(u"RzMenuCtrl"_s);
        }
        auto *menu = new QMenu(definition.title, this);
        menu->setObjectName(definition.objectName);
        // A finished run's notice gives way to any command chosen.
        fillMenu(menu, definition.entries, [this] { closeFinishedPanel(); });
        m_menus.insert(definition.objectName, menu);
        if (definition.inMenuBar)
            bar->addMenu(menu);
    }
    for (Side side : {Side::Bought, Side::Sold})
        pane(side).popupMenu = m_menus.value(NamesOfPane(side).popupMenu);
    m_trayMenu = m_menus.value(u"_PopupMenuTray"_s);
    m_importCourierBaseData = findChild<QAction *>(u"NImportEMS"_s);
    m_importCourierBaseData->setVisible(false);
    // The store is a database file of SQLite or a PostgreSQL server, never SQL CE: its provider
    // has nothing to do here.
    findChild<QAction *>(u"_InstallSqlCe"_s)->setVisible(false);
    // Only where the desktop has a calculator to start.
    findChild<QAction *>(u"C2"_s)->setVisible(CalculatorAvailable());

    // The hidden shortcut: the window sees it whichever of its controls has the focus.
    auto *toggleDebug = new QAction(this);
    toggleDebug->setObjectName(u"_ToggleDebug"_s);
    toggleDebug->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    toggleDebug->setShortcutContext(Qt::WindowShortcut);
    connect(toggleDebug, &QAction::triggered, this, &MainWindow::toggleDebugMemo);
    addAction(toggleDebug);
}
