// The two order lists of the main window: the views over the order list models, the filter bars
// that a refresh reads, and the list commands of the toolbars and popup menus.

#include "app/mainwindow.h"

#include "app/datamodule.h"
#include "app/platform/shellopen.h"
#include "base/messagebox.h"
#include "views/orderlists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

void TfrmMain::wireOrderLists()
{
    m_orderLists = new OrderLists(store(), m_progress, m_debugTrace, m_login,
                                  m_data.settings().marketplaceTradeHost, this);
    m_orderLists->setFilterSource([this](int side) { return paneFilter(side); });
    m_orderLists->setLinkOpener(&OpenWithSystem);
    m_orderLists->setAssociationMode(m_uniqid->currentIndex());
    connect(m_uniqid, &QComboBox::currentIndexChanged, m_orderLists,
            &OrderLists::setAssociationMode);
    // The smart association's confidence column comes and goes with the mode.
    connect(m_orderLists->model(SoldSide), &QAbstractItemModel::columnsInserted, this, [this] {
        const int column = OrderListModel::ConfidenceColumn;
        m_listObject->header()->resizeSection(column,
                                              OrderListModel::columnWidth(SoldSide, column));
    });
    connect(this, &TfrmMain::refreshRequested, m_orderLists, &OrderLists::RefreshData);
    connect(m_orderLists, &OrderLists::focusRequested, this,
            [this](int side) { orderList(side)->setFocus(); });
    connect(m_orderLists, &OrderLists::totalTextChanged, this,
            [this](int side, const QString &text) {
                const QString name = side == BoughtSide ? QStringLiteral("_PanelSource_Total")
                                                        : QStringLiteral("_PanelObject_Total");
                if (auto *total = findChild<QLabel *>(name))
                    total->setText(text);
            });

    for (int side : {BoughtSide, SoldSide}) {
        QTreeView *view = orderList(side);
        view->setModel(m_orderLists->model(side));
        QItemSelectionModel *ownSelection = view->selectionModel();
        view->setSelectionModel(m_orderLists->selection(side));
        delete ownSelection;
        QHeaderView *header = view->header();
        header->setSectionsClickable(true);
        for (int column = 0; column < OrderListModel::ColumnCount; ++column) {
            const int width = OrderListModel::columnWidth(side, column);
            if (width > 0)
                header->resizeSection(column, width);
            else
                view->setColumnHidden(column, true);
        }
    }
    connect(m_listSource->header(), &QHeaderView::sectionClicked, this,
            &TfrmMain::_RzListViewSourceColumnClick);
    connect(m_listObject->header(), &QHeaderView::sectionClicked, this,
            &TfrmMain::_RzListViewObjectColumnClick);
}

PaneFilter TfrmMain::paneFilter(int side) const
{
    const QString prefix = side == BoughtSide ? QStringLiteral("_") : QStringLiteral("_obj_");
    PaneFilter filter;
    const auto *keyword = findChild<QLineEdit *>(
        side == BoughtSide ? QStringLiteral("_SourceKeyword") : QStringLiteral("_ObjectKeyword"));
    filter.keyword = keyword ? keyword->text() : QString();
    for (std::size_t box = 0; box < filter.statusTicked.size(); ++box) {
        const auto *status = findChild<QCheckBox *>(prefix + u"op" + QString::number(box + 1));
        filter.statusTicked[box] = status && status->isChecked();
    }
    filter.startDate = (side == BoughtSide ? m_sourceFrom : m_objectFrom)->date();
    filter.endDate = (side == BoughtSide ? m_sourceTo : m_objectTo)->date();
    return filter;
}

void TfrmMain::_RzListViewSourceColumnClick(int column)
{
    m_orderLists->ColumnClick(BoughtSide, column);
}

void TfrmMain::_RzListViewObjectColumnClick(int column)
{
    m_orderLists->ColumnClick(SoldSide, column);
}

// ----- Bought list -------------------------------------------------------------------------------

void TfrmMain::N2Click()
{
    m_orderLists->SelectAll(BoughtSide);
}

void TfrmMain::N37Click()
{
    m_orderLists->CheckedAll(BoughtSide);
}

void TfrmMain::N38Click()
{
    m_orderLists->UnCheckedAll(BoughtSide);
}

void TfrmMain::N40Click()
{
    m_orderLists->CheckedSelected(BoughtSide);
}

void TfrmMain::N41Click()
{
    m_orderLists->unCheckedSelected(BoughtSide);
}

void TfrmMain::MenuItem7Click()
{
    RunCommand([this] { m_orderLists->DeleteSelected(BoughtSide); });
}

void TfrmMain::N13Click()
{
    RunCommand([this] { m_orderLists->DeleteAll(BoughtSide); });
}

void TfrmMain::T2Click()
{
    m_orderLists->OpenLink(BoughtSide, OrderRow::OrderId);
}

void TfrmMain::R1Click()
{
    m_orderLists->OpenLink(BoughtSide, OrderRow::OtherOrderId);
}

// ----- Sold list ---------------------------------------------------------------------------------

void TfrmMain::MenuItem22Click()
{
    m_orderLists->SelectAll(SoldSide);
}

void TfrmMain::MenuItem24Click()
{
    m_orderLists->CheckedAll(SoldSide);
}

void TfrmMain::MenuItem25Click()
{
    m_orderLists->UnCheckedAll(SoldSide);
}

void TfrmMain::MenuItem27Click()
{
    m_orderLists->CheckedSelected(SoldSide);
}

void TfrmMain::MenuItem28Click()
{
    m_orderLists->unCheckedSelected(SoldSide);
}

void TfrmMain::N53Click()
{
    m_orderLists->N53Click();
}

void TfrmMain::MenuItem30Click()
{
    RunCommand([this] { m_orderLists->DeleteSelected(SoldSide); });
}

void TfrmMain::MenuItem31Click()
{
    RunCommand([this] { m_orderLists->DeleteAll(SoldSide); });
}

void TfrmMain::MenuItem60Click()
{
    m_orderLists->OpenLink(SoldSide, OrderRow::OrderId);
}

void TfrmMain::MenuItem59Click()
{
    m_orderLists->OpenLink(SoldSide, OrderRow::OtherOrderId);
}
