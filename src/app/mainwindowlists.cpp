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
    m_orderLists->setFilterSource([this](Side side) { return paneFilter(side); });
    m_orderLists->setLinkOpener(&OpenWithSystem);
    CourierRules rules =
        CourierRules::load(m_context.programFolder + QLatin1String(CourierRules::fileName));
    for (const QString &problem : rules.problems())
        m_debugTrace.addLine(QStringLiteral("ERR:") + problem);
    m_orderLists->setCourierRules(std::move(rules));
    m_orderLists->setAssociationMode(m_uniqid->currentIndex());
    connect(m_uniqid, &QComboBox::currentIndexChanged, m_orderLists,
            &OrderLists::setAssociationMode);
    // The smart association's confidence column comes and goes with the mode.
    connect(m_orderLists->model(Side::Sold), &QAbstractItemModel::columnsInserted, this, [this] {
        const int column = OrderListModel::ConfidenceColumn;
        m_listObject->header()->resizeSection(column,
                                              OrderListModel::columnWidth(Side::Sold, column));
    });
    connect(this, &TfrmMain::refreshRequested, m_orderLists, &OrderLists::RefreshData);
    connect(m_orderLists, &OrderLists::focusRequested, this,
            [this](Side side) { orderList(side)->setFocus(); });
    connect(m_orderLists, &OrderLists::totalTextChanged, this,
            [this](Side side, const QString &text) {
                const QString name = side == Side::Bought ? QStringLiteral("_PanelSource_Total")
                                                          : QStringLiteral("_PanelObject_Total");
                if (auto *total = findChild<QLabel *>(name))
                    total->setText(text);
            });

    for (Side side : {Side::Bought, Side::Sold}) {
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

PaneFilter TfrmMain::paneFilter(Side side) const
{
    const QString prefix = side == Side::Bought ? QStringLiteral("_") : QStringLiteral("_obj_");
    PaneFilter filter;
    const auto *keyword = findChild<QLineEdit *>(
        side == Side::Bought ? QStringLiteral("_SourceKeyword") : QStringLiteral("_ObjectKeyword"));
    filter.keyword = keyword ? keyword->text() : QString();
    for (std::size_t box = 0; box < filter.statusTicked.size(); ++box) {
        const auto *status = findChild<QCheckBox *>(prefix + u"op" + QString::number(box + 1));
        filter.statusTicked[box] = status && status->isChecked();
    }
    filter.startDate = (side == Side::Bought ? m_sourceFrom : m_objectFrom)->date();
    filter.endDate = (side == Side::Bought ? m_sourceTo : m_objectTo)->date();
    return filter;
}

void TfrmMain::_RzListViewSourceColumnClick(int column)
{
    m_orderLists->ColumnClick(Side::Bought, column);
}

void TfrmMain::_RzListViewObjectColumnClick(int column)
{
    m_orderLists->ColumnClick(Side::Sold, column);
}

// ----- Bought list -------------------------------------------------------------------------------

void TfrmMain::N2Click()
{
    m_orderLists->SelectAll(Side::Bought);
}

void TfrmMain::N37Click()
{
    m_orderLists->CheckedAll(Side::Bought);
}

void TfrmMain::N38Click()
{
    m_orderLists->UnCheckedAll(Side::Bought);
}

void TfrmMain::N40Click()
{
    m_orderLists->CheckedSelected(Side::Bought);
}

void TfrmMain::N41Click()
{
    m_orderLists->unCheckedSelected(Side::Bought);
}

void TfrmMain::MenuItem7Click()
{
    RunCommand([this] { m_orderLists->DeleteSelected(Side::Bought); });
}

void TfrmMain::N13Click()
{
    RunCommand([this] { m_orderLists->DeleteAll(Side::Bought); });
}

void TfrmMain::T2Click()
{
    m_orderLists->OpenLink(Side::Bought, OrderRow::OrderId);
}

void TfrmMain::R1Click()
{
    m_orderLists->OpenLink(Side::Bought, OrderRow::OtherOrderId);
}

// ----- Sold list ---------------------------------------------------------------------------------

void TfrmMain::MenuItem22Click()
{
    m_orderLists->SelectAll(Side::Sold);
}

void TfrmMain::MenuItem24Click()
{
    m_orderLists->CheckedAll(Side::Sold);
}

void TfrmMain::MenuItem25Click()
{
    m_orderLists->UnCheckedAll(Side::Sold);
}

void TfrmMain::MenuItem27Click()
{
    m_orderLists->CheckedSelected(Side::Sold);
}

void TfrmMain::MenuItem28Click()
{
    m_orderLists->unCheckedSelected(Side::Sold);
}

void TfrmMain::N53Click()
{
    m_orderLists->N53Click();
}

void TfrmMain::MenuItem30Click()
{
    RunCommand([this] { m_orderLists->DeleteSelected(Side::Sold); });
}

void TfrmMain::MenuItem31Click()
{
    RunCommand([this] { m_orderLists->DeleteAll(Side::Sold); });
}

void TfrmMain::MenuItem60Click()
{
    m_orderLists->OpenLink(Side::Sold, OrderRow::OrderId);
}

void TfrmMain::MenuItem59Click()
{
    m_orderLists->OpenLink(Side::Sold, OrderRow::OtherOrderId);
}
