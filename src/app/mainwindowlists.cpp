// The two order lists of the main window: the views over the order list models and the filter
// bars that a refresh reads. The list commands are in the menu table (mainwindowmenus.cpp).

#include "app/mainwindow.h"

#include "app/boxprompts.h"
#include "app/checkpane.h"
#include "app/columnfitter.h"
#include "app/datamodule.h"
#include "app/platform/shellopen.h"
#include "textutil/courierrules.h"
#include "views/orderlists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

void MainWindow::wireOrderLists()
{
    m_orderLists = new OrderLists(store(), m_progress, m_debugTrace, BoxPrompts::shared(), m_login,
                                  m_data.settings().marketplaceTradeHost, this);
    m_orderLists->setFilterSource([this](Side side) { return paneFilter(side); });
    m_orderLists->setLinkOpener(&OpenWithSystem);
    if (const CourierRules *rules = m_dialogs.courierRules) {
        for (const QString &problem : rules->problems())
            m_debugTrace.addLine(QStringLiteral("ERR:") + problem);
        m_checkPane->setCourierRules(*rules);
        m_orderLists->setCourierRules(*rules);
    }
    m_orderLists->setAssociationMode(AssociationMode(m_associationMode->currentIndex()));
    connect(
        m_associationMode, &QComboBox::currentIndexChanged, m_orderLists,
        [lists = m_orderLists](int index) { lists->setAssociationMode(AssociationMode(index)); });
    connect(this, &MainWindow::refreshRequested, m_orderLists, &OrderLists::RefreshData);
    connect(m_orderLists, &OrderLists::focusRequested, this,
            [this](Side side) { orderList(side)->setFocus(); });
    connect(m_orderLists, &OrderLists::totalTextChanged, this,
            [this](Side side, const QString &text) { pane(side).total->setText(text); });

    // The check follows the highlighted row, and what the list learns of it (a batch ships it).
    QItemSelectionModel *soldSelection = m_orderLists->selection(Side::Sold);
    connect(soldSelection, &QItemSelectionModel::currentRowChanged, this,
            &MainWindow::showCheckedRow);
    const OrderListModel *soldModel = m_orderLists->model(Side::Sold);
    connect(soldModel, &QAbstractItemModel::modelReset, this, &MainWindow::showCheckedRow);
    connect(soldModel, &QAbstractItemModel::layoutChanged, this, &MainWindow::showCheckedRow);
    connect(soldModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                const int current = m_orderLists->selection(Side::Sold)->currentIndex().row();
                if (current >= from.row() && current <= to.row())
                    showCheckedRow();
            });

    for (Side side : {Side::Bought, Side::Sold}) {
        QTreeView *view = orderList(side);
        view->setModel(m_orderLists->model(side));
        QItemSelectionModel *ownSelection = view->selectionModel();
        view->setSelectionModel(m_orderLists->selection(side));
        delete ownSelection;
        QHeaderView *header = view->header();
        header->setSectionsClickable(true);
        for (int column = 0; column < m_orderLists->model(side)->columnCount(); ++column) {
            const int width = OrderListModel::columnWidth(side, column);
            if (width > 0)
                header->resizeSection(column, width);
            else
                view->setColumnHidden(column, true);
        }
        // Each refresh sizes the columns to what they hold; the seller's own widths stay.
        ColumnFitter::attach(view);
        connect(header, &QHeaderView::sectionClicked, m_orderLists,
                [lists = m_orderLists, side](int column) { lists->ColumnClick(side, column); });
    }
    // The smart association's confidence column comes and goes with the mode; it shows beside
    // the waybill it vouches for, where the seller checks both at once. (The header has taken
    // the new column in by now: it was connected first.)
    connect(m_orderLists->model(Side::Sold), &QAbstractItemModel::columnsInserted, this, [this] {
        QHeaderView *header = orderList(Side::Sold)->header();
        header->moveSection(header->visualIndex(OrderListModel::ConfidenceColumn),
                            header->visualIndex(OrderRow::Waybill + 1) + 1);
    });
}

void MainWindow::showCheckedRow()
{
    const QModelIndex current = m_orderLists->selection(Side::Sold)->currentIndex();
    const OrderListModel &sold = *m_orderLists->model(Side::Sold);
    m_checkPane->showRow(
        current.isValid() && current.row() < sold.rowCount() ? &sold.row(current.row()) : nullptr);
}

PaneFilter MainWindow::paneFilter(Side side) const
{
    const Pane &filterBar = pane(side);
    PaneFilter filter;
    filter.keyword = filterBar.keyword->text();
    for (std::size_t box = 0; box < filter.statusTicked.size(); ++box)
        filter.statusTicked[box] = filterBar.statusBoxes[box]->isChecked();
    filter.startDate = filterBar.from->date();
    filter.endDate = filterBar.to->date();
    return filter;
}
