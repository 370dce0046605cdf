// The main window's menus as one table of object name, caption and slot: the popup menus of the
// two lists and of the tray icon, the menu bar, and the drop-down menus of the toolbar buttons.

#include "app/mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
using Slot = std::function<void(TfrmMain *)>;

// One entry of a menu: a command, a sub-menu (its entries below it) or, without a name, a
// separator.
struct MenuEntry
{
    QString objectName;
    QString caption;
    Slot slot{};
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

const MenuEntry separator{};

Slot tagged(void (TfrmMain::*slot)(int), int tag)
{
    return [slot, tag](TfrmMain *window) { (window->*slot)(tag); };
}

// The copy-text items of a list's popup menu, named `prefix` + the cell they copy; separators
// follow the items for cells 5, 10 and 13.
std::vector<MenuEntry> copyTextEntries(bool soldList, const QString &prefix,
                                       void (TfrmMain::*slot)(int))
{
    const QString ownOrder = soldList ? u"订单号(卖)"_s : u"订单号(买)"_s;
    const QString otherOrder = soldList ? u"订单号(买)"_s : u"订单号(卖)"_s;
    const QStringList captions{u"成交日期"_s, ownOrder,      otherOrder,    u"金额(含运费)"_s,
                               u"运费"_s,     u"发货时间"_s, u"发货方式"_s, u"物流公司"_s,
                               u"运单号码"_s, u"收货地址"_s, u"收货人"_s,   u"手机"_s,
                               u"电话"_s,     u"卖家昵称"_s, u"下单旺旺"_s};
    std::vector<MenuEntry> entries;
    for (int cell = 1; cell <= captions.size(); ++cell) {
        entries.push_back(
            {prefix + QString::number(cell), u"复制 "_s + captions[cell - 1], tagged(slot, cell)});
        if (cell == 5 || cell == 10 || cell == 13)
            entries.push_back(separator);
    }
    return entries;
}

const std::vector<MenuDefinition> &menuTable()
{
    using W = TfrmMain;
    static const std::vector<MenuDefinition> table{
        {u"_PopupMenuSource"_s,
         {},
         false,
         {{u"N2"_s, u"全选(&A)"_s, &W::N2Click},
          separator,
          {u"N37"_s, u"勾选所有(&Q)"_s, &W::N37Click},
          {u"N38"_s, u"取消所有勾选"_s, &W::N38Click},
          {u"N40"_s, u"选中-勾选"_s, &W::N40Click},
          {u"N41"_s, u"选中-取消勾选"_s, &W::N41Click},
          separator,
          {u"_CopyTextSource"_s,
           u"复制文本"_s,
           {},
           copyTextEntries(false, u"_NCopyText"_s, &W::_NCopyTextClick)},
          separator,
          {u"MenuItem7"_s, u"删除选中项(&D)"_s, &W::MenuItem7Click},
          {u"N13"_s, u"删除所有"_s, &W::N13Click},
          separator,
          {u"T2"_s, u"打开所选项网页地址-订单号(&T)"_s, &W::T2Click},
          {u"R1"_s, u"打开所选项网页地址-订单号[卖](&R)"_s, &W::R1Click},
          separator,
          {u"_RefreshTracks"_s, u"刷新物流"_s, &W::_RefreshTracksClick},
          separator,
          {u"_ImportExportSource"_s,
           u"导入/导出"_s,
           {},
           {{u"N33"_s, u"导入(&I)..."_s, tagged(&W::N3Click, 0)},
            {u"N34"_s, u"导入(追加)..."_s, tagged(&W::N3Click, 1)},
            {u"N43"_s, u"下载导入文件样式模版..."_s, &W::N45Click},
            separator,
            {u"O1"_s, u"导出(&O)..."_s, &W::_exportClick}}}}},
        {u"_PopupMenuObject"_s,
         {},
         false,
         {{u"MenuItem22"_s, u"全选(&A)"_s, &W::MenuItem22Click},
          separator,
          {u"MenuItem24"_s, u"勾选所有(&Q)"_s, &W::MenuItem24Click},
          {u"MenuItem25"_s, u"取消所有勾选"_s, &W::MenuItem25Click},
          {u"MenuItem27"_s, u"选中-勾选"_s, &W::MenuItem27Click},
          {u"MenuItem28"_s, u"选中-取消勾选"_s, &W::MenuItem28Click},
          {u"N53"_s, u"选中临时设为[虚拟物品]"_s, &W::N53Click},
          separator,
          {u"_CopyTextObject"_s,
           u"复制文本"_s,
           {},
           copyTextEntries(true, u"MenuItem34_"_s, &W::MenuItem34Click)},
          separator,
          {u"MenuItem30"_s, u"删除选中项(&D)"_s, &W::MenuItem30Click},
          {u"MenuItem31"_s, u"删除所有"_s, &W::MenuItem31Click},
          separator,
          {u"MenuItem60"_s, u"打开所选项网页地址-订单号(&T)"_s, &W::MenuItem60Click},
          {u"MenuItem59"_s, u"打开所选项网页地址-订单号[买](&R)"_s, &W::MenuItem59Click},
          separator,
          {u"_ImportExportObject"_s,
           u"导入/导出"_s,
           {},
           {{u"MenuItem6"_s, u"导入(&I)..."_s, tagged(&W::MenuItem53Click, 0)},
            {u"MenuItem9"_s, u"导入(追加)..."_s, tagged(&W::MenuItem53Click, 1)},
            {u"MenuItem11"_s, u"下载导入文件样式模版..."_s, &W::MenuItem55Click},
            separator,
            {u"MenuItem57"_s, u"导出(&O)..."_s, &W::MenuItem57Click}}}}},
        {u"_PopupMenuTray"_s,
         {},
         false,
         {{u"_TrayShow"_s, u"显示主界面"_s, &W::_TrayShowClick},
          separator,
          {u"_TrayExit"_s, u"退出软件       "_s, &W::_TrayExitClick}}},

        {u"_MenuFile"_s,
         u"文件(&F)"_s,
         true,
         {{u"C1"_s, u"配置(&C).."_s, &W::C1Click},
          separator,
          {u"X1"_s, u"退出(&X)              "_s, &W::X1Click}}},
        {u"_MenuView"_s,
         u"视图(&V)"_s,
         true,
         {{u"_ViewSourcePanel"_s, u"显示/隐藏[已买到的宝贝]面板"_s, &W::_ViewSourcePanelClick}}},
        {u"_MenuAccount"_s,
         u"账号管理(&A)"_s,
         true,
         {{u"A1"_s, u"账号管理(&A)...   "_s, &W::A1Click}}},
        {u"_MenuLogistics"_s,
         u"快递公司(&L)"_s,
         true,
         {{u"N50"_s, u"快递公司列表(&L)"_s, &W::N50Click},
          {u"_ShipmentJournal"_s, u"发货记录(&J)..."_s, &W::_ShipmentJournalClick},
          {u"_ParcelWatch"_s, u"物流跟踪(&T)..."_s, &W::_ParcelWatchClick}}},
        {u"_MenuTools"_s,
         u"工具(&T)"_s,
         true,
         {{u"NImportEMS"_s, u"导入快递基础数据(&I)..."_s, &W::NImportEMSClick},
          {u"C2"_s, u"计算器(&C)"_s, &W::C2Click},
          separator,
          {u"_InstallSqlCe"_s, u"安装 SQLCE 动态库(dll) ...  "_s, &W::_InstallSqlCeClick}}},
        {u"_MenuHelp"_s,
         u"帮助(&H)"_s,
         true,
         {{u"H1"_s, u"联机帮助(&H)            "_s, &W::H1Click},
          {u"K1"_s, u"官方网站(&K)"_s, &W::K1Click},
          {u"F1"_s, u"意见反馈(&F)"_s, &W::F1Click},
          separator,
          {u"U1"_s, u"在线升级(&U)"_s, &W::U1Click},
          separator,
          {u"A2"_s, u"关于(&A)..."_s, &W::A2Click}}},

        {u"_PopupMenuSelect"_s,
         {},
         false,
         {{u"_Select_SelectAll"_s, u"全选(&A)"_s, &W::N2Click},
          separator,
          {u"_Select_CheckAll"_s, u"勾选所有(&Q)"_s, &W::N37Click},
          {u"_Select_UncheckAll"_s, u"取消勾选所有"_s, &W::N38Click},
          {u"_Select_CheckSelected"_s, u"选中勾选"_s, &W::N40Click},
          {u"_Select_UncheckSelected"_s, u"选中取消勾选"_s, &W::N41Click}}},
        {u"_PopupMenuDelete"_s,
         {},
         false,
         {{u"_Delete_Selected"_s, u"删除选中项(&D)"_s, &W::MenuItem7Click},
          {u"_Delete_All"_s, u"删除所有"_s, &W::N13Click}}},
        {u"_PopupMenuImport"_s,
         {},
         false,
         {{u"N3"_s, u"导入(&I)..."_s, tagged(&W::N3Click, 0)},
          {u"N44"_s, u"导入(追加)..."_s, tagged(&W::N3Click, 1)},
          separator,
          {u"N45"_s, u"下载导入文件样式模版..."_s, &W::N45Click}}},
        {u"_Obj_PopupMenuSelect"_s,
         {},
         false,
         {{u"_Obj_Select_SelectAll"_s, u"全选(&A)"_s, &W::MenuItem22Click},
          separator,
          {u"_Obj_Select_CheckAll"_s, u"勾选所有(&Q)"_s, &W::MenuItem24Click},
          {u"_Obj_Select_UncheckAll"_s, u"取消勾选所有"_s, &W::MenuItem25Click},
          {u"_Obj_Select_CheckSelected"_s, u"选中勾选"_s, &W::MenuItem27Click},
          {u"_Obj_Select_UncheckSelected"_s, u"选中取消勾选"_s, &W::MenuItem28Click},
          separator,
          {u"_Obj_Select_Virtual"_s, u"选中临时设为[虚拟物品]"_s, &W::N53Click}}},
        {u"_obj_PopupMenuDelete"_s,
         {},
         false,
         {{u"_Obj_Delete_Selected"_s, u"删除选中项(&D)"_s, &W::MenuItem30Click},
          {u"_Obj_Delete_All"_s, u"删除所有"_s, &W::MenuItem31Click}}},
        {u"_obj_PopupMenuImport"_s,
         {},
         false,
         {{u"MenuItem53"_s, u"导入(&I)..."_s, tagged(&W::MenuItem53Click, 0)},
          {u"MenuItem54"_s, u"导入(追加)..."_s, tagged(&W::MenuItem53Click, 1)},
          separator,
          {u"MenuItem55"_s, u"下载导入文件样式模版..."_s, &W::MenuItem55Click}}},
    };
    return table;
}

void fillMenu(TfrmMain *window, QMenu *menu, const std::vector<MenuEntry> &entries)
{
    for (const MenuEntry &entry : entries) {
        if (entry.objectName.isEmpty()) {
            menu->addSeparator();
        } else if (!entry.subMenu.empty()) {
            auto *subMenu = new QMenu(entry.caption, menu);
            subMenu->setObjectName(entry.objectName);
            fillMenu(window, subMenu, entry.subMenu);
            menu->addMenu(subMenu);
        } else {
            QAction *action = menu->addAction(entry.caption);
            action->setObjectName(entry.objectName);
            QObject::connect(action, &QAction::triggered, window,
                             [window, slot = entry.slot] { slot(window); });
        }
    }
}
} // namespace

void TfrmMain::buildMenus()
{
    QMenuBar *bar = nullptr;
    for (const MenuDefinition &definition : menuTable()) {
        if (definition.inMenuBar && !bar) {
            bar = menuBar();
            bar->setObjectName(u"RzMenuCtrl"_s);
        }
        auto *menu = new QMenu(definition.title, this);
        menu->setObjectName(definition.objectName);
        fillMenu(this, menu, definition.entries);
        m_menus.insert(definition.objectName, menu);
        if (definition.inMenuBar)
            bar->addMenu(menu);
    }
    m_popupMenuSource = m_menus.value(u"_PopupMenuSource"_s);
    m_popupMenuObject = m_menus.value(u"_PopupMenuObject"_s);
    m_popupMenuTray = m_menus.value(u"_PopupMenuTray"_s);
    m_importLogistics = findChild<QAction *>(u"NImportEMS"_s);
    m_importLogistics->setVisible(false);

    // The hidden shortcut: the window sees it whichever of its controls has the focus.
    auto *toggleDebug = new QAction(this);
    toggleDebug->setObjectName(u"_ToggleDebug"_s);
    toggleDebug->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    toggleDebug->setShortcutContext(Qt::WindowShortcut);
    connect(toggleDebug, &QAction::triggered, this, &TfrmMain::_ToggleDebugClick);
    addAction(toggleDebug);
}
