// The data exchange commands of the main window: the exports of both lists, the column copies of
// the "复制文本" menus, the order import and its template.

#include "app/mainwindow.h"

#include "base/messagebox.h"
#include "exchange/listexport.h"
#include "exchange/orderimport.h"
#include "views/orderlists.h"

namespace {
void exportList(const OrderLists &lists, int side, const QString &prefix)
{
    RunCommand([&] { ExportCSV(*lists.model(side), prefix); });
}

void downloadTemplate(const OrderLists &lists, int side)
{
    RunCommand([&] { DownloadTemplate(*lists.model(side)); });
}
} // namespace

void TfrmMain::_exportClick()
{
    if (processPanelShows())
        return;
    exportList(orderLists(), BoughtSide, QStringLiteral("已买_"));
}

void TfrmMain::RzToolButton5Click()
{
    exportList(orderLists(), SoldSide, QStringLiteral("已卖_"));
}

void TfrmMain::MenuItem57Click()
{
    exportList(orderLists(), SoldSide, QString());
}

void TfrmMain::CopyText_Source(int cell)
{
    CopySelectedCells(*orderLists().selection(BoughtSide), cell);
}

void TfrmMain::CopyText_Object(int cell)
{
    CopySelectedCells(*orderLists().selection(SoldSide), cell);
}

void TfrmMain::_NCopyTextClick(int cell)
{
    CopyText_Source(cell);
}

void TfrmMain::MenuItem34Click(int cell)
{
    CopyText_Object(cell);
}

void TfrmMain::ImportData(int pane, int mode)
{
    OrderImport import(store(), m_login, m_progress, m_debugTrace,
                       [this](int side) { RefreshData(side); });
    import.ImportData(pane, mode);
}

void TfrmMain::N3Click(int mode)
{
    ImportData(BoughtSide, mode);
}

void TfrmMain::MenuItem53Click(int mode)
{
    ImportData(SoldSide, mode);
}

void TfrmMain::N45Click()
{
    downloadTemplate(orderLists(), BoughtSide);
}

void TfrmMain::MenuItem55Click()
{
    downloadTemplate(orderLists(), SoldSide);
}
