// The data exchange commands of the main window: the exports of both lists, the column copies of
// the "复制文本" menus, the order import and its template.

#include "app/mainwindow.h"

#include "base/messagebox.h"
#include "exchange/listexport.h"
#include "exchange/orderimport.h"
#include "views/orderlists.h"

namespace {
void exportList(const OrderLists &lists, Side side, const QString &prefix)
{
    RunCommand([&] { ExportCSV(*lists.model(side), prefix); });
}

void downloadTemplate(const OrderLists &lists, Side side)
{
    RunCommand([&] { DownloadTemplate(*lists.model(side)); });
}
} // namespace

void TfrmMain::_exportClick()
{
    if (processPanelShows())
        return;
    exportList(orderLists(), Side::Bought, QStringLiteral("已买_"));
}

void TfrmMain::RzToolButton5Click()
{
    exportList(orderLists(), Side::Sold, QStringLiteral("已卖_"));
}

void TfrmMain::MenuItem57Click()
{
    exportList(orderLists(), Side::Sold, QString());
}

void TfrmMain::CopyText_Source(int cell)
{
    CopySelectedCells(*orderLists().selection(Side::Bought), cell);
}

void TfrmMain::CopyText_Object(int cell)
{
    CopySelectedCells(*orderLists().selection(Side::Sold), cell);
}

void TfrmMain::_NCopyTextClick(int cell)
{
    CopyText_Source(cell);
}

void TfrmMain::MenuItem34Click(int cell)
{
    CopyText_Object(cell);
}

void TfrmMain::ImportData(Side pane, int mode)
{
    OrderImport import(store(), m_login, m_progress, m_debugTrace,
                       [this](Side side) { RefreshData(side); });
    import.ImportData(pane, mode);
}

void TfrmMain::N3Click(int mode)
{
    ImportData(Side::Bought, mode);
}

void TfrmMain::MenuItem53Click(int mode)
{
    ImportData(Side::Sold, mode);
}

void TfrmMain::N45Click()
{
    downloadTemplate(orderLists(), Side::Bought);
}

void TfrmMain::MenuItem55Click()
{
    downloadTemplate(orderLists(), Side::Sold);
}
