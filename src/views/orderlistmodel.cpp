#include "views/orderlistmodel.h"

#include "base/clock.h"

#include "orders/refundstate.h"
#include "orders/tradestatus.h"
#include "views/listcompare.h"
#include "views/refreshstatement.h"
#include "views/tooltiptext.h"

#include <QHash>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {
const QColor navy(0, 0, 128);
const QColor red(255, 0, 0);
const QColor black(0, 0, 0);
const QColor darkOrange(192, 96, 0);

// Bought list captions; the sold list swaps the captions of columns 3 and 4.
const QStringList &boughtCaptions()
{
    static const QStringList captions{
        QString(),
        QStringLiteral("交易状态"),
        QStringLiteral("成交日期"),
        QStringLiteral("订单号(买)"),
        QStringLiteral("订单号(卖)"),
        QStringLiteral("金额-含运费"),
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
        QStringLiteral("下单旺旺"),
        QStringLiteral("退款"),
    };
    return captions;
}

constexpr std::array<int, OrderListModel::ColumnCount> columnWidths{
    36, 90, 135, 110, 110, 80, 48, 135, 60, 80, 90, 200, 90, 90, 120, 120, 120, 60};

constexpr int hiddenSoldColumn = 7;

bool isAssociationColumn(int column)
{
    return column == OrderRow::OtherOrderId + 1 || column == OrderRow::ShippingMethod + 1 ||
           column == OrderRow::Company + 1 || column == OrderRow::Waybill + 1 ||
           column == OrderListModel::PurchaseColumn;
}

// An int, which every Qt 6 delegate and the model tester read.
QVariant rightAligned()
{
    return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
}

bool isAmountColumn(int column)
{
    return column == OrderRow::Amount + 1 || column == OrderRow::PostFee + 1;
}
} // namespace

OrderListModel::OrderListModel(Side side, QObject *parent)
    : QAbstractTableModel(parent)
    , m_side(side)
{}

int OrderListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int OrderListModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (m_side != Side::Sold)
        return ColumnCount;
    return showsConfidence() ? ConfidenceColumn + 1 : DeadlineColumn + 1;
}

bool OrderListModel::showsConfidence() const
{
    return m_side == Side::Sold && m_associationMode == SmartMatch;
}

QVariant OrderListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int rowIndex = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(rowIndex, column);
    case Qt::ToolTipRole:
        if (const OrderRow &target = m_rows.at(rowIndex); target.hold != ShipmentHold::None)
            return PlainToolTip(HoldToolTip(target));
        return PlainToolTip(cellText(rowIndex, column));
    case Qt::CheckStateRole:
        if (column == 0)
            return m_rows.at(rowIndex).checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        return rowBackground(rowIndex);
    case Qt::ForegroundRole:
        if (column == 0)
            return {};
        return cellForeground(rowIndex, column);
    case Qt::TextAlignmentRole:
        if (isAmountColumn(column))
            return rightAligned();
        return {};
    default:
        return {};
    }
}

QVariant OrderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return columnCaption(m_side, section);
    if (role == Qt::TextAlignmentRole && isAmountColumn(section))
        return rightAligned();
    // The time left and the confidence show on screen only: the export files keep their columns.
    if (role == Qt::UserRole)
        return m_side == Side::Sold && (section == DeadlineColumn || section == ConfidenceColumn);
    return {};
}

Qt::ItemFlags OrderListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

bool OrderListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0 ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

void OrderListModel::sort(int column, Qt::SortOrder order)
{
    sortByColumn(column, order == Qt::AscendingOrder);
}

QString OrderListModel::cellText(int index, int column) const
{
    if (m_side == Side::Sold && column == DeadlineColumn) {
        if (!m_clock)
            return {};
        const std::optional<qint64> left = m_deadline.secondsLeft(m_rows.at(index), m_clock->now());
        return left ? ShipDeadline::text(*left) : QString();
    }
    return ListColumnText(m_rows.at(index), column);
}

void OrderListModel::setShipDeadline(ShipDeadline deadline, const Clock *clock)
{
    m_deadline = deadline;
    m_clock = clock;
    deadlinesMoved();
}

void OrderListModel::deadlinesMoved()
{
    if (m_side == Side::Sold && !m_rows.empty())
        emit dataChanged(index(0, DeadlineColumn), index(rowCount() - 1, DeadlineColumn),
                         {Qt::DisplayRole, Qt::ForegroundRole});
}

void OrderListModel::clear()
{
    static_cast<void>(takeRows());
}

std::vector<OrderRow> OrderListModel::takeRows()
{
    setRowReader(nullptr);
    std::vector<OrderRow> rows;
    if (m_rows.empty())
        return rows;
    beginResetModel();
    rows.swap(m_rows);
    endResetModel();
    return rows;
}

void OrderListModel::setRowReader(RowReader reader, ReadGate gate, WalkStarter walk)
{
    m_reader = std::move(reader);
    m_readGate = m_reader ? std::move(gate) : nullptr;
    m_walkStarter = m_reader ? std::move(walk) : nullptr;
    m_readFailed = false;
    // What was remembered for the rows not read goes with them.
    m_unreadTicks = UnreadTicks::AsRead;
    m_unreadSettled = false;
    m_unreadShipments.clear();
    m_tickWalk.reset();
    ++m_readerGeneration;
}

bool OrderListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_reader && !m_reading && (!m_readGate || m_readGate());
}

void OrderListModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        readRows(false);
}

bool OrderListModel::fetchAll()
{
    if (m_reader && !m_reading)
        readRows(true);
    return !m_reader && !m_readFailed;
}

void OrderListModel::readRows(bool all)
{
    const quint64 generation = m_readerGeneration;
    // The reader stays alive while it runs, whatever the messages it pumps do to the list.
    const RowReader reader = m_reader;
    m_reading = true;
    RowBatch batch = [&] {
        const auto done = qScopeGuard([this] { m_reading = false; });
        return reader(all);
    }();
    if (generation != m_readerGeneration)
        return; // the list was cleared or refreshed meanwhile: the rows belong to none
    const std::vector<std::size_t> done = prepareUnreadRows(batch.rows);
    for (auto each = done.rbegin(); each != done.rend(); ++each)
        m_unreadShipments.erase(m_unreadShipments.begin() + static_cast<std::ptrdiff_t>(*each));
    if (!batch.more)
        setRowReader(nullptr);
    m_readFailed = batch.failed;
    if (batch.whole)
        takeWholeList(std::move(batch.rows));
    else
        appendRows(std::move(batch.rows));
}

namespace {
// A row is known by its record, its match and its place among the rows alike.
bool sameRow(const OrderRow &a, const OrderRow &b)
{
    return a.subItem(OrderRow::Uniqid) == b.subItem(OrderRow::Uniqid) &&
           a.subItem(OrderRow::OtherOrderId) == b.subItem(OrderRow::OtherOrderId) &&
           a.subItem(OrderRow::Waybill) == b.subItem(OrderRow::Waybill);
}

std::vector<QString> rowKeys(const std::vector<OrderRow> &rows)
{
    std::vector<QString> keys;
    keys.reserve(rows.size());
    QHash<QString, int> seen;
    for (const OrderRow &row : rows) {
        QString key = row.subItem(OrderRow::Uniqid) + u'\x1f' +
                      row.subItem(OrderRow::OtherOrderId) + u'\x1f' +
                      row.subItem(OrderRow::Waybill);
        key += u'\x1f' + QString::number(seen[key]++);
        keys.push_back(std::move(key));
    }
    return keys;
}

// The seller's tick and the whole list's decision.
void keepTick(OrderRow &decided, OrderRow &read)
{
    read.hold = decided.hold;
    read.holdNote = std::move(decided.holdNote);
    read.matchConfidence = std::move(decided.matchConfidence);
    decided = std::move(read);
}
} // namespace

void OrderListModel::takeWholeList(std::vector<OrderRow> whole)
{
    const std::size_t readCount = m_rows.size();
    const bool sameStart = whole.size() >= readCount &&
                           std::equal(m_rows.cbegin(), m_rows.cend(), whole.cbegin(), sameRow);
    if (sameStart) {
        // The usual case: the rows read are the start of the list, row for row. They change in
        // place; then the whole list, holding the same rows at its start, becomes the model's
        // rows as it is: moving a hundred thousand rows behind the rows read would cost as much
        // as the rest of the fill.
        for (std::size_t i = 0; i < readCount; ++i) {
            if (m_rows[i].tickSet)
                keepTick(whole[i], m_rows[i]);
            std::swap(m_rows[i], whole[i]);
        }
        if (readCount > 0)
            emit dataChanged(index(0, 0),
                             index(static_cast<int>(readCount) - 1, columnCount() - 1));
        if (whole.size() > readCount) {
            for (std::size_t i = 0; i < readCount; ++i)
                std::swap(m_rows[i], whole[i]);
            beginInsertRows({}, static_cast<int>(readCount), static_cast<int>(whole.size()) - 1);
            m_rows.swap(whole);
            endInsertRows();
        }
        return;
    }
    // The store changed meanwhile: the list is replaced, and the ticks set follow their rows.
    const std::vector<QString> readKeys = rowKeys(m_rows);
    QHash<QString, std::size_t> readAt;
    for (std::size_t i = 0; i < readCount; ++i) {
        if (m_rows[i].tickSet)
            readAt.insert(readKeys[i], i);
    }
    if (!readAt.isEmpty()) {
        const std::vector<QString> wholeKeys = rowKeys(whole);
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (const auto found = readAt.constFind(wholeKeys[i]); found != readAt.cend())
                keepTick(whole[i], m_rows[*found]);
        }
    }
    beginResetModel();
    m_rows = std::move(whole);
    endResetModel();
}

std::vector<std::size_t> OrderListModel::prepareUnreadRows(std::vector<OrderRow> &rows) const
{
    if (m_unreadTicks != UnreadTicks::AsRead || m_unreadSettled) {
        for (OrderRow &row : rows) {
            if (m_unreadTicks != UnreadTicks::AsRead) {
                row.checked = m_unreadTicks == UnreadTicks::All;
                row.tickSet = true;
            }
            if (m_unreadSettled && row.checked && !IsShippableRow(row)) {
                row.checked = false;
                row.tickSet = true;
            }
        }
    }
    std::vector<std::size_t> done;
    if (m_unreadShipments.empty())
        return done;
    QHash<QString, std::size_t> shipments;
    for (std::size_t k = 0; k < m_unreadShipments.size(); ++k)
        shipments.insert(m_unreadShipments[k].row.uniqid, k);
    for (OrderRow &row : rows) {
        const auto found = shipments.constFind(row.subItem(OrderRow::Uniqid));
        if (found == shipments.cend())
            continue;
        for (std::size_t k = 0; k < m_unreadShipments.size(); ++k) {
            const UnreadShipment &shipment = m_unreadShipments[k];
            if (!IsRowOf(row, shipment.row) || std::find(done.begin(), done.end(), k) != done.end())
                continue;
            const bool checked = row.checked;
            applyShipment(row, shipment.what, shipment.holdNote);
            if (!shipment.untick)
                row.checked = checked;
            done.push_back(k);
            break;
        }
    }
    std::sort(done.begin(), done.end());
    return done;
}

bool OrderListModel::shippedUnread(const OrderRow &row) const
{
    return std::any_of(
        m_unreadShipments.cbegin(), m_unreadShipments.cend(),
        [&row](const UnreadShipment &shipment) { return IsRowOf(row, shipment.row); });
}

bool OrderListModel::forEachUnreadPage(
    const std::function<void(const std::vector<OrderRow> &page)> &visit)
{
    if (!m_reader)
        return !m_readFailed;
    if (!m_walkStarter)
        return false;
    const PageWalk walk = m_walkStarter(false, true);
    for (;;) {
        RowBatch page = walk();
        if (page.failed)
            return false;
        static_cast<void>(prepareUnreadRows(page.rows));
        visit(page.rows);
        if (!page.more)
            return true;
    }
}

bool OrderListModel::forEachUnreadRecord(int firstColumn, int columnCount,
                                         const std::function<void(const QStringList &texts)> &visit)
{
    QStringList texts;
    return forEachUnreadPage([&](const std::vector<OrderRow> &page) {
        for (const OrderRow &row : page) {
            texts.clear();
            for (int column = firstColumn; column < columnCount; ++column)
                texts.append(ListColumnText(row, column));
            visit(texts);
        }
    });
}

void OrderListModel::appendRows(std::vector<OrderRow> rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    if (m_rows.empty())
        m_rows = std::move(rows); // a refresh fills an empty list: no row is moved again
    else
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
    endInsertRows();
}

void OrderListModel::setChecked(int index, bool checked)
{
    OrderRow &target = m_rows.at(index);
    target.tickSet = true;
    if (target.checked == checked)
        return;
    target.checked = checked;
    const QModelIndex cell = this->index(index, 0);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void OrderListModel::setAllChecked(bool checked)
{
    if (m_reader) {
        m_unreadTicks = checked ? UnreadTicks::All : UnreadTicks::None;
        m_unreadSettled = false;
        for (UnreadShipment &shipment : m_unreadShipments)
            shipment.untick = false;
        m_tickWalk.reset();
    }
    if (m_rows.empty())
        return;
    for (OrderRow &each : m_rows) {
        each.checked = checked;
        each.tickSet = true;
    }
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void OrderListModel::setSubItem(int index, int subItem, const QString &text)
{
    QString &target = m_rows.at(index).subItems.at(subItem);
    if (target == text)
        return;
    target = text;
    // Every cell's colour may follow the status, the method and the waybill.
    emitRowChanged(index, {Qt::DisplayRole, Qt::ToolTipRole, Qt::ForegroundRole});
}

void OrderListModel::setHold(int index, ShipmentHold hold, const QString &note)
{
    OrderRow &target = m_rows.at(index);
    target.hold = hold;
    target.holdNote = note;
    emitRowChanged(index, {Qt::ToolTipRole, Qt::ForegroundRole});
}

bool OrderListModel::settleTicks()
{
    // The ticks of every row of the list count, also of rows not read yet. Where the list's pages
    // cannot be decided alone, the whole list decides, read into the list.
    if (m_reader && (!m_walkStarter || !m_walkStarter(true, false)) && !fetchAll())
        return false;
    for (int index = 0; index < rowCount(); ++index) {
        if (m_rows[index].checked && !IsShippableRow(m_rows[index]))
            setChecked(index, false);
    }
    m_unreadSettled = true;
    m_tickWalk.reset();
    return true;
}

bool OrderListModel::forEachTickedRow(const std::function<void(const ShipmentRow &)> &visit)
{
    for (const OrderRow &each : m_rows) {
        if (each.checked)
            visit(ShipmentRowOf(each));
    }
    const PageWalk walk = m_reader && m_walkStarter ? m_walkStarter(true, true) : PageWalk();
    if (!walk)
        return true; // the rows read are the ticked rows, as settleTicks left them
    for (;;) {
        RowBatch page = walk();
        if (page.failed)
            return false;
        static_cast<void>(prepareUnreadRows(page.rows));
        for (const OrderRow &each : page.rows) {
            if (each.checked)
                visit(ShipmentRowOf(each));
        }
        if (!page.more)
            return true;
    }
}

std::optional<ShipmentRow> OrderListModel::firstTickedRow() const
{
    if (const int first = firstCheckedRow(); first >= 0)
        return ShipmentRowOf(m_rows[first]);
    if (!m_reader || !m_walkStarter)
        return std::nullopt;
    // The rows not read yet, a page at a time: the walk goes on from step to step while the list
    // holds the same rows, as no tick of the rows it passed can have changed.
    if (!m_tickWalk || m_tickWalk->readerGeneration != m_readerGeneration ||
        m_tickWalk->rowsHeld != m_rows.size() || m_tickWalk->ticks != m_unreadTicks ||
        m_tickWalk->settled != m_unreadSettled) {
        m_tickWalk.emplace();
        m_tickWalk->readerGeneration = m_readerGeneration;
        m_tickWalk->rowsHeld = m_rows.size();
        m_tickWalk->ticks = m_unreadTicks;
        m_tickWalk->settled = m_unreadSettled;
        m_tickWalk->walk = m_walkStarter(true, false); // goes on from step to step of a run
    }
    TickWalk &walk = *m_tickWalk;
    if (!walk.walk)
        return std::nullopt;
    for (;;) {
        for (; walk.next < walk.page.size(); ++walk.next) {
            const OrderRow &each = walk.page[walk.next];
            if (each.checked && !shippedUnread(each))
                return ShipmentRowOf(each);
        }
        if (!walk.more)
            return std::nullopt;
        RowBatch page = walk.walk();
        if (page.failed)
            page = {}; // told: the batch ends with the rows it took
        static_cast<void>(prepareUnreadRows(page.rows));
        walk.page = std::move(page.rows);
        walk.next = 0;
        walk.more = page.more;
    }
}

void OrderListModel::applyShipment(OrderRow &row, RowShipment what, const QString &holdNote)
{
    row.checked = false;
    row.tickSet = true;
    switch (what) {
    case RowShipment::Skipped:
    case RowShipment::LeftOut:
        break;
    case RowShipment::Shipped:
        row.subItems[OrderRow::Status] = CodeToStatus(SellerShipped);
        // Shipped: nothing is left for the seller to check.
        row.hold = ShipmentHold::None;
        row.holdNote.clear();
        break;
    case RowShipment::WaybillRefused:
        row.hold = ShipmentHold::WaybillRefused;
        row.holdNote = holdNote;
        break;
    case RowShipment::RefundRequested:
        row.hold = ShipmentHold::BuyerRefund;
        row.holdNote = holdNote;
        if (row.subItem(OrderRow::Refund).isEmpty())
            row.subItems[OrderRow::Refund] = RefundState::requested();
        break;
    }
}

void OrderListModel::report(const ShipmentRow &row, RowShipment what, const QString &holdNote)
{
    // The row the batch took is ticked until now; an untouched twin of it (the same purchase read
    // twice) is not.
    int index = -1;
    for (int each = 0; each < rowCount(); ++each) {
        if (!IsRowOf(m_rows[each], row))
            continue;
        if (index < 0 || (m_rows[each].checked && !m_rows[index].checked))
            index = each;
        if (m_rows[index].checked)
            break;
    }
    if (index < 0) {
        // A row not read yet shows it once it is read.
        if (m_reader)
            m_unreadShipments.push_back({row, what, holdNote});
        return;
    }
    applyShipment(m_rows[index], what, holdNote);
    emitRowChanged(index,
                   {Qt::CheckStateRole, Qt::DisplayRole, Qt::ToolTipRole, Qt::ForegroundRole});
}

int OrderListModel::firstCheckedRow() const
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [](const OrderRow &r) { return r.checked; });
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

int OrderListModel::checkedCount() const
{
    return static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const OrderRow &r) { return r.checked; }));
}

int OrderListModel::heldCount() const
{
    return static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const OrderRow &r) { return r.isHeld(); }));
}

void OrderListModel::sortByColumn(int column, bool ascending)
{
    if (column < 0 || column >= columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    std::vector<ListSortKey> keys;
    keys.reserve(m_rows.size());
    for (const OrderRow &each : m_rows)
        keys.push_back(ListSortKey::fromText(ListColumnText(each, column)));
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // The comparison is not a strict weak order for mixed numbers and texts ("9" < "10" by value,
    // "10" < "10a" and "10a" < "9" by text); a merge sort stays well-defined on it.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = CompareSortKeys(keys[a], keys[b]);
        return ascending ? result < 0 : result > 0;
    });

    std::vector<OrderRow> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newPosition(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(m_rows[order[i]]));
        newPosition[order[i]] = static_cast<int>(i);
    }
    m_rows = std::move(sorted);

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.append(index(newPosition[old.row()], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void OrderListModel::setAssociationMode(AssociationMode mode)
{
    if (mode == m_associationMode)
        return;
    const bool showedConfidence = showsConfidence();
    const bool columnChanges = m_side == Side::Sold && (mode == SmartMatch) != showedConfidence;
    if (columnChanges && showedConfidence)
        beginRemoveColumns({}, ConfidenceColumn, ConfidenceColumn);
    else if (columnChanges)
        beginInsertColumns({}, ConfidenceColumn, ConfidenceColumn);
    m_associationMode = mode;
    if (columnChanges && showedConfidence)
        endRemoveColumns();
    else if (columnChanges)
        endInsertColumns();
    if (m_side == Side::Sold && !m_rows.empty())
        emit dataChanged(index(0, 1), index(rowCount() - 1, columnCount() - 1),
                         {Qt::ForegroundRole});
}

QString OrderListModel::columnCaption(Side side, int column)
{
    if (side == Side::Sold && column == ConfidenceColumn)
        return QStringLiteral("匹配度");
    if (side == Side::Sold && column == PurchaseColumn)
        return QStringLiteral("采购单号");
    if (side == Side::Sold && column == DeadlineColumn)
        return QStringLiteral("剩余发货时间");
    if (side == Side::Sold && (column == 3 || column == 4))
        return boughtCaptions().at(column == 3 ? 4 : 3);
    return boughtCaptions().value(column);
}

int OrderListModel::columnWidth(Side side, int column)
{
    if (side == Side::Sold && column == ConfidenceColumn)
        return 70;
    if (side == Side::Sold && column == PurchaseColumn)
        return 170;
    if (side == Side::Sold && column == DeadlineColumn)
        return 100;
    if (column < 0 || column >= ColumnCount)
        return 0;
    if (side == Side::Sold && column == hiddenSoldColumn)
        return 0;
    return columnWidths.at(column);
}

QColor OrderListModel::rowBackground(int index)
{
    static const std::array<QColor, 6> backgrounds{QColor(240, 255, 240), QColor(255, 255, 240),
                                                   QColor(255, 240, 240), QColor(240, 255, 255),
                                                   QColor(240, 240, 255), QColor(255, 240, 255)};
    return backgrounds.at(static_cast<std::size_t>(index % 6));
}

QColor OrderListModel::cellForeground(int index, int column) const
{
    const OrderRow &target = m_rows.at(index);
    if (m_side == Side::Bought)
        return StatusToCode(target.subItem(OrderRow::Status)) == SellerShipped ? navy : black;
    if (column == DeadlineColumn && m_clock && m_deadline.isNear(target, m_clock->now()))
        return red;
    if (target.isHeld())
        return darkOrange;
    if (IsShippableRow(target))
        return red;
    if (m_associationMode != NoAssociation && isAssociationColumn(column) &&
        !ListColumnText(target, column).isEmpty())
        return navy;
    return black;
}

void OrderListModel::emitRowChanged(int index, const QList<int> &roles)
{
    emit dataChanged(this->index(index, 0), this->index(index, columnCount() - 1), roles);
}
