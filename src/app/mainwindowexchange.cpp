// The data exchange commands of the main window: the exports of both lists, the column copies of
// the "复制文本" menus and the order import.

#include "app/mainwindow.h"

#include "app/boxprompts.h"
#include "base/messagebox.h"
#include "exchange/listexport.h"
#include "exchange/orderimport.h"
#include "views/orderlists.h"

void MainWindow::exportList(Side side, const QString &prefix)
{
    // The bought pane's export waits for the progress panel; the sold pane's never did.
    if (side == Side::Bought && processPanelShows())
        return;
    RunCommand([&] {
        // The rows not read yet go from the store to the file; none while another operation
        // holds the store.
        OrderListModel &list = *orderLists().model(side);
        if (list.mayReadUnreadRows())
            ExportCSV(BoxPrompts::shared(), list, prefix, ExportRecord::CellsOnly,
                      [&list](int firstColumn, int columnCount, const auto &write) {
                          return list.forEachUnreadRecord(firstColumn, columnCount, write);
                      });
    });
}

void MainWindow::copyCells(Side side, int cell)
{
    if (orderLists().readSelectionWhole(side))
        CopySelectedCells(*orderLists().selection(side), cell);
}

void MainWindow::importOrders(Side side, OrderImport::Mode mode)
{
    OrderImport import(store(), m_login, m_progress, m_debugTrace, BoxPrompts::shared(),
                       [this](Side refreshed) { refreshList(refreshed); });
    import.ImportData(side, mode);
}
