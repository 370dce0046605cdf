#include "views/orderlists.h"

#include "base/busyregistry.h"
#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/progresspanel.h"
#include "orders/refundstate.h"
#include "orders/tradestatus.h"
#include "store/journalstate.h"
#include "store/ordertable.h"
#include "store/parameters.h"
#include "store/parceltracks.h"
#include "store/sqltext.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "textutil/apperror.h"
#include "textutil/courierrules.h"
#include "textutil/textutil.h"

#include <QDesktopServices>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <optional>

namespace {
QString totalLabel(qint64 count)
{
    return u"当前显示: 共 " % QString::number(count) % u" 项";
}
} // namespace

OrderLists::OrderLists(Store &store, ProgressPanel &progress, DebugTrace &trace, Prompts &prompts,
                       const LoginContext &login, QString marketplaceTradeHost, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_progress(progress)
    , m_trace(trace)
    , m_prompts(prompts)
    , m_login(login)
    , m_tradeHost(std::move(marketplaceTradeHost))
    , m_dataQuery(std::make_unique<StoreQuery>(store))
    , m_tmpQuery(std::make_unique<StoreQuery>(store))
    , m_linkOpener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    for (Side side : {Side::Bought, Side::Sold}) {
        m_models.at(SideNumber(side)) = new OrderListModel(side, this);
        m_selections.at(SideNumber(side)) =
            new QItemSelectionModel(m_models.at(SideNumber(side)), this);
        followSelectAll(side);
    }
}

void OrderLists::followSelectAll(Side side)
{
    OrderListModel *list = model(side);
    bool &allSelected = m_allSelected.at(SideNumber(side));
    connect(list, &QAbstractItemModel::rowsInserted, this,
            [this, side, &allSelected](const QModelIndex &, int first, int last) {
                if (allSelected)
                    selectAllRead(side, first, last);
            });
    connect(list, &QAbstractItemModel::modelReset, this, [this, side, list, &allSelected] {
        // A refresh empties the list first: select all ends with the rows it selected. A list
        // read whole that replaced its rows holds them all again.
        if (allSelected && list->rowCount() > 0)
            selectAllRead(side, 0, list->rowCount() - 1);
        else
            allSelected = false;
    });
    connect(selection(side), &QItemSelectionModel::selectionChanged, this, [this, &allSelected] {
        if (!m_selectingAll)
            allSelected = false;
    });
}

void OrderLists::selectAllRead(Side side, int first, int last)
{
    const OrderListModel &list = *model(side);
    const QScopedValueRollback selecting(m_selectingAll, true);
    selection(side)->select(
        QItemSelection(list.index(first, 0), list.index(last, list.columnCount() - 1)),
        first == 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
}

bool OrderLists::readSelectionWhole(Side side)
{
    return !m_allSelected.at(SideNumber(side)) || readWholeList(side);
}

OrderLists::~OrderLists() = default;

void OrderLists::setAssociationMode(AssociationMode mode)
{
    model(Side::Sold)->setAssociationMode(mode);
}

QString OrderLists::accountShort(Side side) const
{
    return side == Side::Bought ? m_login.currentBuyAccountShort : m_login.currentSellAccountShort;
}

void OrderLists::setTotalText(Side side, const QString &text)
{
    m_totalTexts.at(SideNumber(side)) = text;
    emit totalTextChanged(side, text);
}

RunOutcome OrderLists::RefreshData(Side side)
{
    if (m_progress.isBusy())
        return {}; // another long operation is running
    // The panel is hidden, so no run is waiting for the flag: a cancel pressed while nothing ran
    // (to dismiss a finished login's panel, say) must not stop this refresh at its first record.
    m_progress.clearCancelRequested();
    const BusyScope busy(QStringLiteral("list refresh"));
    m_progress.ShowProcessPanel(side);
    m_progress.setCaption(QStringLiteral("正在读取数据中，请稍候..."));
    m_progress.show();

    OrderListModel &list = *model(side);
    m_dataQuery->ClearSql();
    m_failedQuery = m_dataQuery.get();
    ListReading &reading = m_readings.at(SideNumber(side));
    ListReading fresh;
    fresh.generation = reading.generation + 1;
    fresh.mode = associationMode();
    std::vector<OrderRow> rows;
    bool listCleared = false;
    bool gated = false;
    RunOutcome outcome{RunOutcome::Ending::Done, {}};
    try {
        fresh.filter = m_filterSource ? m_filterSource(side) : PaneFilter{};
        fresh.account = accountShort(side);
        CheckFilterDates(fresh.filter); // before the list is touched
        fresh.spare = list.takeRows();
        listCleared = true;
        reading = std::move(fresh);
        const bool more = readPage(side, reading, m_firstPageSize, rows, gated, true);
        list.appendRows(std::move(rows));
        if (more) {
            list.setRowReader(
                [this, side, generation = reading.generation](bool all) {
                    return readMore(side, generation, all);
                },
                [this] { return !m_progress.isBusy(); },
                [this, side, generation = reading.generation](bool shipping, bool withPanel) {
                    return walkUnreadRows(side, generation, shipping, withPanel);
                });
            setTotalText(side, u"当前显示: 已读 " % QString::number(list.rowCount()) %
                                   u" 项, 正在统计总数...");
            QTimer::singleShot(0, this, [this, side, generation = reading.generation] {
                countRows(side, generation);
            });
        } else {
            reading.spare = {}; // read whole: no row of the list before is filled any more
            setTotalText(side, totalLabel(list.rowCount()));
        }
    } catch (const AppError &error) {
        m_trace.addLine(u"ERR:" % m_failedQuery->TraceText());
        if (listCleared) {
            // What was read before the failure stays, but nothing the gate has not seen is ticked.
            if (!gated) {
                for (OrderRow &row : rows)
                    row.checked = false;
            }
            list.appendRows(std::move(rows));
        }
        outcome = m_prompts.report({RunOutcome::Ending::Failed, Notice::error(error.message())});
    }
    m_dataQuery->CloseQuery();
    m_progress.hide();
    m_progress.clearCancelRequested();
    return outcome;
}

bool OrderLists::readPage(Side side, ListReading &reading, int limit, std::vector<OrderRow> &rows,
                          bool &gated, bool pump)
{
    gated = false;
    if (side == Side::Bought) {
        ListSlice slice;
        slice.after = reading.cursor;
        slice.limit = limit;
        if (!decideRows(side, reading, slice, rows, pump))
            return false;
        gated = true;
        if (!rows.empty())
            reading.cursor = {rows.back().subItem(OrderRow::DealTime),
                              rows.back().subItem(OrderRow::Uniqid)};
        return static_cast<int>(rows.size()) == limit;
    }

    // The page's sold records, then their rows decided among every row their decisions depend
    // on: the rows of the same orders, and those of the records matched with the same waybills.
    StoreQuery &query = *m_tmpQuery;
    m_failedQuery = &query;
    setStatement(query,
                 BuildItemPageStatement(reading.account, reading.filter, reading.cursor, limit));
    query.OpenQuery();
    QStringList pageIds;
    QStringList orders;
    for (; !query.AtEnd(); query.NextRow()) {
        pageIds.append(query.FieldAt(0).text());
        orders.append(query.FieldAt(1).text());
        reading.cursor = {query.FieldAt(2).text(), pageIds.last()};
    }
    query.CloseQuery();
    if (pageIds.isEmpty()) {
        gated = true;
        return false;
    }
    orders.removeDuplicates();

    ListSlice closure;
    closure.itemIds = pageIds;
    closure.orderNumbers = orders;
    if (!decideRows(side, reading, closure, rows, pump))
        return false;
    const QSet<QString> page(pageIds.cbegin(), pageIds.cend());
    QStringList shipments;
    QSet<QString> closureIds;
    for (const OrderRow &row : rows) {
        closureIds.insert(row.subItem(OrderRow::Uniqid));
        const QString &waybill = row.subItem(OrderRow::Waybill);
        if (waybill.isEmpty() || !page.contains(row.subItem(OrderRow::Uniqid)) ||
            !IsShippableRow(row))
            continue;
        shipments.append(WaybillKey(waybill));
        shipments.append(WaybillKey(NormalizeWaybill(waybill)));
    }
    QStringList others;
    if (!shipments.isEmpty()) {
        shipments.removeDuplicates();
        for (const QString &id : recordsSharing(reading, shipments)) {
            if (!closureIds.contains(id))
                others.append(id);
        }
    }
    if (!others.isEmpty()) {
        closure.itemIds = QStringList(closureIds.cbegin(), closureIds.cend()) + others;
        rows.clear();
        if (!decideRows(side, reading, closure, rows, pump))
            return false;
    }
    std::erase_if(rows, [&page](const OrderRow &row) {
        return !page.contains(row.subItem(OrderRow::Uniqid));
    });
    gated = true;
    return pageIds.size() == limit;
}

OrderListModel::RowBatch OrderLists::readMore(Side side, quint64 generation, bool all)
{
    ListReading &reading = m_readings.at(SideNumber(side));
    if (reading.generation != generation)
        return {};
    OrderListModel::RowBatch batch;
    bool gated = false;
    try {
        if (!all) {
            batch.more = readPage(side, reading, m_pageSize, batch.rows, gated, false);
            // Each page of the sold list was decided among the rows the store's waybill keys
            // find for it; the program's normal form finds more (a waybill typed in wide
            // letters). The last page makes the list whole, and the whole list decides again.
            if (batch.more || side == Side::Bought)
                return batch;
            batch = {};
        }
        // Every row left, with the panel and its cancel button. The sold list is read and decided
        // again as a whole, in one pass: its pages' decisions are taken back where it differs.
        const BusyScope busy(QStringLiteral("list refresh"));
        // A finished run's notice gives way to the reading, as to any command.
        const bool panelShown = m_progress.isVisible() && !m_progress.isFinished();
        m_progress.clearCancelRequested();
        if (!panelShown) {
            m_progress.ShowProcessPanel(side);
            m_progress.setCaption(QStringLiteral("正在读取数据中，请稍候..."));
            m_progress.show();
        }
        const auto panelDone = qScopeGuard([this, panelShown] {
            m_dataQuery->CloseQuery();
            if (!panelShown)
                m_progress.hide();
            m_progress.clearCancelRequested();
        });
        ListSlice rest;
        rest.after = side == Side::Bought ? reading.cursor : ListCursor{};
        if (!decideRows(side, reading, rest, batch.rows, true)) {
            batch.rows.clear();
            batch.more = true; // nothing undecided is shown: the rest stays to be read
            return batch;
        }
        batch.whole = side == Side::Sold;
        reading.spare = {};
        return batch;
    } catch (const AppError &error) {
        m_trace.addLine(u"ERR:" % m_failedQuery->TraceText());
        m_prompts.tell(Notice::error(error.message()));
        OrderListModel::RowBatch failed;
        failed.failed = true;
        return failed;
    }
}

namespace {

// The progress panel of a walk while it lives, where the walk showed it: its cancel button ends
// the walk between two pages.
class WalkPanel
{
public:
    WalkPanel(ProgressPanel &progress, qsizetype rowsHeld)
        : m_progress(progress)
        , m_rowsRead(rowsHeld)
    {}
    ~WalkPanel()
    {
        if (m_busy) {
            m_progress.hide();
            m_progress.clearCancelRequested();
        }
    }
    WalkPanel(const WalkPanel &) = delete;
    WalkPanel &operator=(const WalkPanel &) = delete;

    // Before a page after the first: shows the panel unless another reading or a run shows its
    // own, lets the window answer, and tells whether the seller cancelled.
    [[nodiscard]] bool cancelledBeforePage(Side side)
    {
        if (std::exchange(m_firstPage, false))
            return false;
        if (!m_busy) {
            if ((m_progress.isVisible() && !m_progress.isFinished()) || m_progress.isRunUnderWay())
                return false; // its owner answers the window; a step of a run is not re-entered
            m_busy.emplace(QStringLiteral("list refresh"));
            m_progress.clearCancelRequested();
            m_progress.ShowProcessPanel(side);
            m_progress.show();
        }
        m_progress.setCaption(u"正在读取数据中，请稍候...(已读 " % QString::number(m_rowsRead) %
                              u" 项)");
        DelayWithMessages(0);
        return m_progress.cancelRequested();
    }
    void pageRead(qsizetype rows) { m_rowsRead += rows; }

private:
    ProgressPanel &m_progress;
    qsizetype m_rowsRead;
    bool m_firstPage = true;
    std::optional<BusyScope> m_busy;
};

} // namespace

OrderListModel::PageWalk OrderLists::walkUnreadRows(Side side, quint64 generation, bool shipping,
                                                    bool withPanel)
{
    const ListReading &reading = m_readings.at(SideNumber(side));
    if (reading.generation != generation)
        return {};
    try {
        if (shipping && side == Side::Sold && holdsUnplainWaybills(reading))
            return {};
    } catch (const AppError &) {
        m_trace.addLine(u"ERR:" % m_failedQuery->TraceText());
        return {}; // read whole, which tells what fails
    }
    // A reading of its own from where the list's stands, holding no rows of the list before.
    auto walk = std::make_shared<ListReading>();
    walk->generation = reading.generation;
    walk->filter = reading.filter;
    walk->account = reading.account;
    walk->mode = reading.mode;
    walk->cursor = reading.cursor;
    auto panel =
        withPanel ? std::make_shared<WalkPanel>(m_progress, model(side)->rowCount()) : nullptr;
    return [this, side, walk, panel]() {
        OrderListModel::RowBatch page;
        if (panel && panel->cancelledBeforePage(side)) {
            page.failed = true; // cancelled: nothing after the rows walked is taken
            return page;
        }
        if (m_readings.at(SideNumber(side)).generation != walk->generation) {
            page.failed = true; // refreshed since: the rows walked are no longer the list's
            return page;
        }
        bool gated = false;
        try {
            page.more =
                readPage(side, *walk, m_pageSize * walkPagesPerPage, page.rows, gated, false);
            if (panel)
                panel->pageRead(static_cast<qsizetype>(page.rows.size()));
        } catch (const AppError &error) {
            m_trace.addLine(u"ERR:" % m_failedQuery->TraceText());
            m_prompts.tell(Notice::error(error.message()));
            page = {};
            page.failed = true;
        }
        return page;
    };
}

bool OrderLists::holdsUnplainWaybills(const ListReading &reading)
{
    StoreQuery &query = *m_tmpQuery;
    m_failedQuery = &query;
    setStatement(query, BuildUnplainWaybillStatement(reading.account, reading.filter, reading.mode,
                                                     m_store.backend()));
    query.OpenQuery();
    const bool found = !query.AtEnd();
    query.CloseQuery();
    return found;
}

bool OrderLists::readWholeList(Side side)
{
    OrderListModel &list = *model(side);
    if (!list.hasUnreadRows())
        return list.fetchAll();
    if (m_progress.isBusy())
        return false;
    const bool whole = list.fetchAll();
    if (whole)
        setTotalText(side, totalLabel(list.rowCount()));
    return whole;
}

void OrderLists::countRows(Side side, quint64 generation)
{
    ListReading &reading = m_readings.at(SideNumber(side));
    if (reading.generation != generation || reading.counted)
        return; // refreshed since, that refresh counts; or counted already
    if (OrderListModel &list = *model(side); !list.hasUnreadRows() && list.fetchAll()) {
        reading.counted = true;
        setTotalText(side, totalLabel(list.rowCount())); // read to its end meanwhile
        return;
    }
    if (m_progress.isBusy()) {
        // Another operation holds the store (a download writes in one transaction): once the
        // panel hides (the other list's refresh, say), or a moment later while a run without it
        // works on.
        const auto countAgain = [this, side, generation] { countRows(side, generation); };
        QTimer::singleShot(countRetryMilliseconds, this, countAgain);
        connect(
            &m_progress, &ProgressPanel::visibilityChanged, this,
            [this, countAgain](bool visible) {
                if (!visible)
                    QTimer::singleShot(0, this, countAgain);
            },
            Qt::SingleShotConnection);
        return;
    }
    StoreQuery &query = *m_tmpQuery;
    try {
        qint64 rows = 0;
        for (const BoundStatement &statement :
             BuildRowCountStatements(side, reading.account, reading.filter, reading.mode,
                                     m_refundsRead, m_store.backend())) {
            setStatement(query, statement);
            query.OpenQuery();
            if (query.FieldCount() == 1) {
                rows += query.AtEnd() ? 0 : query.FieldAt(0).integer();
            } else {
                // The smart association's pairs, counted as the list keeps them.
                const std::array<int, 5> positions = smartFactColumns(query);
                QHash<QString, int> candidates;
                for (; !query.AtEnd(); query.NextRow()) {
                    int &kept = candidates[query.FieldAt(0).text()];
                    if (smartFactsAt(query, positions).confidence() != MatchConfidence::None)
                        ++kept;
                }
                for (const int kept : std::as_const(candidates))
                    rows += std::max(kept - 1, 0);
            }
            query.CloseQuery();
        }
        reading.counted = true;
        setTotalText(side, totalLabel(rows));
    } catch (const AppError &error) {
        query.CloseQuery();
        m_trace.addLine(u"ERR:" % query.TraceText());
        setTotalText(side, u"当前显示: 已读 " % QString::number(model(side)->rowCount()) %
                               u" 项, 总数未能统计");
    }
}

QStringList OrderLists::recordsSharing(const ListReading &reading, const QStringList &waybillKeys)
{
    StoreQuery &query = *m_tmpQuery;
    m_failedQuery = &query;
    setStatement(query, BuildSharedWaybillStatement(reading.account, reading.filter, reading.mode,
                                                    waybillKeys, m_store.backend()));
    query.OpenQuery();
    QStringList ids;
    for (; !query.AtEnd(); query.NextRow())
        ids.append(query.FieldAt(0).text());
    query.CloseQuery();
    return ids;
}

void OrderLists::setStatement(StoreQuery &query, const BoundStatement &statement)
{
    query.ClearSql();
    for (const QString &line : statement.lines)
        query.AddSqlLine(line);
    query.BindTexts(statement.values);
    if (m_trace.isVisible())
        m_trace.addLine(query.TraceText());
}

bool OrderLists::decideRows(Side side, ListReading &reading, const ListSlice &slice,
                            std::vector<OrderRow> &rows, bool pump)
{
    StoreQuery &query = *m_dataQuery;
    m_failedQuery = &query;
    setStatement(query, BuildRefreshStatement(side, reading.account, reading.filter, reading.mode,
                                              m_refundsRead, m_store.backend(), slice));
    query.OpenQuery();
    const bool smart = side == Side::Sold && reading.mode == SmartMatch;
    const bool joined =
        m_refundsRead && side == Side::Sold && !AssociationCondition(reading.mode).isEmpty();
    std::vector<SmartMatchFacts> facts;
    std::vector<bool> purchaseGone;
    readRows(side, query, rows, smart ? &facts : nullptr, joined ? &purchaseGone : nullptr, pump,
             reading.spare);
    query.CloseQuery();
    if (pump && m_progress.cancelRequested()) {
        // The rows read so far are not the rows their decisions depend on: none is ticked.
        for (OrderRow &row : rows)
            row.checked = false;
        return false;
    }
    if (side != Side::Sold)
        return true;
    if (joined)
        ApplyPurchaseRefunds(rows, purchaseGone, smart ? &facts : nullptr);
    m_failedQuery = m_tmpQuery.get();
    if (smart) {
        // Who else claims a bought record is asked of the whole range when the rows are less
        // of it: of the bought records these rows are candidates of.
        std::optional<BoughtClaims> claims;
        if (!slice.isWhole()) {
            QStringList candidates;
            for (const SmartMatchFacts &pair : facts) {
                if (!pair.boughtId.isEmpty())
                    candidates.append(pair.boughtId);
            }
            candidates.removeDuplicates();
            claims = candidates.isEmpty() ? BoughtClaims() : smartClaims(reading, candidates);
        } else if (!CoversWholeRange(reading.filter)) {
            claims = smartClaims(reading, {});
        }
        ApplySmartMatch(rows, facts, claims ? &*claims : nullptr);
    }
    ApplyShipmentGate(rows, waybillOwners(CandidateWaybills(rows)));
    ApplyWaybillRules(rows, m_courierRules);
    ApplyRefundHolds(rows);
    if (GetParameter(*m_tmpQuery, PickupGateParameter) == QStringLiteral("1"))
        ApplyPickupGate(rows, trackStates(CandidateWaybills(rows)));
    return true;
}

void OrderLists::readRows(Side side, StoreQuery &query, std::vector<OrderRow> &rows,
                          std::vector<SmartMatchFacts> *facts, std::vector<bool> *purchaseGone,
                          bool pump, std::vector<OrderRow> &spare)
{
    if (query.AtEnd())
        return;
    const int count = query.RowCount();
    // A long read fills the spare rows where they stand; a short one takes a few from their end.
    std::size_t filled = rows.size();
    if (rows.empty() && static_cast<std::size_t>(count) >= spare.size() / 2)
        rows.swap(spare);
    rows.reserve(filled + static_cast<std::size_t>(count));
    // A row counts once it is read whole: a value that fails leaves it out.
    const auto nextRow = [&]() -> OrderRow & {
        if (filled == rows.size()) {
            if (spare.empty()) {
                rows.emplace_back();
            } else {
                rows.push_back(std::move(spare.back()));
                spare.pop_back();
            }
        }
        OrderRow &row = rows[filled];
        // What a row of the list before may hold beside the texts read below.
        row.checked = false;
        row.hold = ShipmentHold::None;
        row.holdNote.clear();
        row.matchConfidence.clear();
        row.tickSet = false;
        row.subItems[OrderRow::Refund].clear();
        row.purchaseOrder.clear();
        row.purchaseNick.clear();
        row.purchaseAmount.reset();
        return row;
    };
    const auto dropUnfilled = qScopeGuard(
        [&] { rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(filled), rows.end()); });
    const QString countText = QString::number(count);
    const std::vector<TextColumn> textColumns = textColumnsOf(side, query, m_refundsRead);
    const std::array<int, 5> factColumns = facts ? smartFactColumns(query) : std::array<int, 5>{};
    if (facts)
        facts->reserve(static_cast<std::size_t>(count));
    const int boughtStatus =
        purchaseGone ? columnPosition(query, QStringLiteral("bought_status")) : 0;
    const int boughtRefund =
        purchaseGone ? columnPosition(query, QStringLiteral("bought_refund")) : 0;
    if (purchaseGone)
        purchaseGone->reserve(static_cast<std::size_t>(count));
    const int tradeStatus = columnPosition(query, QStringLiteral("trade_status"));
    const int realPrice = columnPosition(query, QStringLiteral("real_price"));
    const int postFee = columnPosition(query, QStringLiteral("post_fee"));
    // A sold list with an association reads the matched purchase of each row.
    const bool matched = side == Side::Sold && hasColumn(query, QStringLiteral("bought_order"));
    const int boughtOrder = matched ? columnPosition(query, QStringLiteral("bought_order")) : 0;
    const int boughtNick = matched ? columnPosition(query, QStringLiteral("bought_nick")) : 0;
    const int boughtAmount = matched ? columnPosition(query, QStringLiteral("bought_amount")) : 0;
    // Many columns repeat the row before (the account, the courier, the shipping method, an
    // empty time): the text made of it is shared instead of made again.
    std::vector<QString> texts(textColumns.size());
    QString amount;
    QString fee;
    const auto moneyAt = [&query](int position, QString &last) -> const QString & {
        if (!query.FieldRepeatsAt(position))
            last = query.FieldMoneyAt(position).toText();
        return last;
    };
    for (; !query.AtEnd(); query.NextRow()) {
        const int number = query.RowNumber();
        // Messages are pumped every few hundred records: the label moves and the cancel button
        // answers within milliseconds, while the pumping costs nothing noticeable. The flag can
        // only change while messages are processed.
        if (pump && (number - 1) % recordsPerPump == 0) {
            m_progress.setCaption(u"正在读取数据中，请稍候...(" % QString::number(number) % u"/" %
                                  countText % u")");
            DelayWithMessages(0);
        }
        if (pump && m_progress.cancelRequested())
            break;

        OrderRow &row = nextRow();
        for (std::size_t k = 0; k < textColumns.size(); ++k) {
            const TextColumn &column = textColumns[k];
            QString &text =
                column.subItem == TextColumn::caption ? row.caption : row.subItems[column.subItem];
            if (query.FieldRepeatsAt(column.position)) {
                text = texts[k];
            } else {
                query.FieldTextInto(column.position, text);
                texts[k] = text;
            }
        }
        auto &cells = row.subItems;
        const int statusCode = static_cast<int>(query.FieldIntegerAt(tradeStatus));
        cells[OrderRow::Status] = CodeToStatus(statusCode);
        cells[OrderRow::Amount] = moneyAt(realPrice, amount);
        cells[OrderRow::PostFee] = moneyAt(postFee, fee);
        if (matched && !query.FieldIsNullAt(boughtOrder)) {
            row.purchaseOrder = query.FieldTextAt(boughtOrder);
            row.purchaseNick = query.FieldTextAt(boughtNick);
            if (!query.FieldIsNullAt(boughtAmount))
                row.purchaseAmount = query.FieldMoneyAt(boughtAmount);
        }
        row.checked = IsShippableRow(statusCode, row);
        ++filled;
        if (facts)
            facts->push_back(smartFactsAt(query, factColumns));
        if (purchaseGone) {
            purchaseGone->push_back(
                !query.FieldIsNullAt(boughtStatus) &&
                !PurchaseSends(static_cast<int>(query.FieldIntegerAt(boughtStatus)),
                               query.FieldTextAt(boughtRefund)));
        }
    }
}

std::array<int, 5> OrderLists::smartFactColumns(const StoreQuery &query)
{
    std::array<int, 5> positions{};
    const std::array names{QStringLiteral("same_name"), QStringLiteral("same_address"),
                           QStringLiteral("sold_address_key"), QStringLiteral("bought_address_key"),
                           QStringLiteral("bought_uniqid")};
    for (std::size_t k = 0; k < names.size(); ++k)
        positions[k] = columnPosition(query, names[k]);
    return positions;
}

SmartMatchFacts OrderLists::smartFactsAt(const StoreQuery &query,
                                         const std::array<int, 5> &positions)
{
    return {query.FieldIntegerAt(positions[0]) != 0, query.FieldIntegerAt(positions[1]) != 0,
            query.FieldTextAt(positions[2]), query.FieldTextAt(positions[3]),
            query.FieldTextAt(positions[4])};
}

BoughtClaims OrderLists::smartClaims(const ListReading &reading, const QStringList &boughtIds)
{
    StoreQuery &query = *m_tmpQuery;
    setStatement(query, BuildSmartClaimStatement(reading.account, reading.filter, m_store.backend(),
                                                 boughtIds));
    query.OpenQuery();
    std::vector<SmartMatchFacts> pairs;
    pairs.reserve(static_cast<std::size_t>(query.RowCount()));
    if (!query.AtEnd()) {
        const std::array<int, 5> positions = smartFactColumns(query);
        for (; !query.AtEnd(); query.NextRow())
            pairs.push_back(smartFactsAt(query, positions));
    }
    query.CloseQuery();
    return CountBoughtClaims(pairs);
}

bool OrderLists::hasColumn(const StoreQuery &query, const QString &name)
{
    for (int position = 0; position < query.FieldCount(); ++position) {
        if (query.FieldAt(position).name().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int OrderLists::columnPosition(const StoreQuery &query, const QString &name)
{
    for (int position = 0; position < query.FieldCount(); ++position) {
        if (query.FieldAt(position).name().compare(name, Qt::CaseInsensitive) == 0)
            return position;
    }
    throw AppError(u"查询结果中没有字段 " % name);
}

TrackStates OrderLists::trackStates(const QStringList &waybills)
{
    TrackStates states;
    const QHash<QString, ParcelTrack> tracks = ParcelTrackTable(m_store).byWaybill(waybills);
    for (const ParcelTrack &track : tracks) {
        states.insert(track.waybill, track.state);
        states.insert(NormalizeWaybill(track.waybill), track.state);
    }
    return states;
}

WaybillOwners OrderLists::waybillOwners(const QStringList &waybills)
{
    WaybillOwners owners;
    if (waybills.isEmpty())
        return owners;
    StoreQuery &query = *m_tmpQuery;
    // A waybill is used by the sold orders that hold it now, and by every order the journal holds
    // a confirmed shipment of: a later download may have replaced or dropped that order's row.
    // `condition` holds a "?" for each of `values`.
    auto readOwners = [&query, &owners](const QString &condition, const QStringList &values,
                                        const QString &tail) {
        query.ClearSql();
        query.AddSqlLine(QStringLiteral("select logistics_id,bizOrderId from TB_Order_Object"));
        query.AddSqlLine(u"where " % condition);
        query.AddSqlLine(QStringLiteral("union all select logistics_id,bizOrderId from "
                                        "TB_Ship_Journal"));
        query.AddSqlLine(u"where state=? and " % condition);
        if (!tail.isEmpty())
            query.AddSqlLine(tail);
        query.BindTexts(values + QStringList{JournalState::confirmed()} + values);
        query.OpenQuery();
        for (; !query.AtEnd(); query.NextRow())
            owners.insert(NormalizeWaybill(query.FieldAt(0).text()), query.FieldAt(1).text());
        query.CloseQuery();
    };

    // Each waybill looked up costs about a microsecond: when the store holds no more waybills on
    // sold orders than the list asks for, reading all of them is quicker. A long list of orders
    // not shipped yet asks for many, while a young store holds few.
    readOwners(QStringLiteral("logistics_id>''"), {},
               u"limit " % QString::number(waybills.size() + 1));
    if (owners.size() <= waybills.size())
        return owners;

    // In statements of a few hundred values each, so that none grows large with a long list.
    owners.clear();
    for (qsizetype start = 0; start < waybills.size(); start += waybillsPerLookup) {
        const QStringList values = waybills.mid(start, waybillsPerLookup);
        readOwners(u"logistics_id in (" % Placeholders(values.size()) % u")", values, QString());
    }
    return owners;
}

std::vector<OrderLists::TextColumn> OrderLists::textColumnsOf(Side side, const StoreQuery &query,
                                                              bool refundsRead)
{
    // Text cells are read by position, found once per query: looking every name up again for
    // each of many thousand records would cost as much as reading them.
    std::vector<std::pair<int, QString>> named{
        {TextColumn::caption, QStringLiteral("doctype")},
        // The store keeps date-times as "yyyy-mm-dd hh:nn:ss", the form the list shows, and
        // nulls read as empty texts: reading them as texts spares a conversion there and back.
        {OrderRow::DealTime, QStringLiteral("dealtime")},
        {OrderRow::ConsignTime, QStringLiteral("consign_time")},
        {OrderRow::OrderId, QStringLiteral("bizOrderId")},
        {OrderRow::Address, QStringLiteral("addr")},
        {OrderRow::ReceiverName, QStringLiteral("receiver_name")},
        {OrderRow::ReceiverMobile, QStringLiteral("receiver_mobile")},
        {OrderRow::ReceiverPhone, QStringLiteral("receiver_phone")},
        {OrderRow::SellerNick, QStringLiteral("seller_nick")},
        {OrderRow::BuyerNick, QStringLiteral("nick")},
        {OrderRow::Uniqid, QStringLiteral("uniqid")},
    };
    if (side == Side::Bought || refundsRead)
        named.emplace_back(OrderRow::Refund, QStringLiteral("refund_state"));
    const std::array<int, 4> association{OrderRow::OtherOrderId, OrderRow::ShippingMethod,
                                         OrderRow::Company, OrderRow::Waybill};
    if (side == Side::Bought) {
        named.insert(named.end(), {{association[0], QStringLiteral("bizOrderId_fk")},
                                   {association[1], QStringLiteral("logistics_type")},
                                   {association[2], QStringLiteral("logistics_company")},
                                   {association[3], QStringLiteral("logistics_id")}});
    }

    std::vector<TextColumn> columns;
    for (const auto &[subItem, name] : named)
        columns.push_back({subItem, columnPosition(query, name)});
    if (side == Side::Sold) {
        // The association columns are the last four of the result, whichever record holds them:
        // the matched bought record, or the sold record itself without association.
        const int first = query.FieldCount() - static_cast<int>(association.size());
        for (std::size_t i = 0; i < association.size(); ++i)
            columns.push_back({association[i], first + static_cast<int>(i)});
    }
    return columns;
}

int OrderLists::GetItemIndex(Side side)
{
    readWholeList(side);
    return model(side)->firstCheckedRow();
}

int OrderLists::GetItemCount(Side side)
{
    readWholeList(side);
    return model(side)->checkedCount();
}

void OrderLists::SelectAll(Side side)
{
    // The rows read now, and those read later as they come, without reading them.
    const OrderListModel &list = *model(side);
    if (list.rowCount() > 0)
        selectAllRead(side, 0, list.rowCount() - 1);
    m_allSelected.at(SideNumber(side)) = list.hasUnreadRows();
    emit focusRequested(side);
}

void OrderLists::CheckedAll(Side side)
{
    // Every row of the list, those read later too, without reading them now.
    model(side)->setAllChecked(true);
}

void OrderLists::UnCheckedAll(Side side)
{
    model(side)->setAllChecked(false);
}

void OrderLists::CheckedSelected(Side side)
{
    if (m_allSelected.at(SideNumber(side)))
        model(side)->setAllChecked(true);
    for (int row : selectedRows(side))
        model(side)->setChecked(row, true);
}

void OrderLists::unCheckedSelected(Side side)
{
    if (m_allSelected.at(SideNumber(side)))
        model(side)->setAllChecked(false);
    for (int row : selectedRows(side))
        model(side)->setChecked(row, false);
}

QList<int> OrderLists::selectedRows(Side side) const
{
    // Read from the selection's ranges: a selection of every row of a long list is one range.
    QList<int> rows;
    const QItemSelection ranges = selection(side)->selection();
    for (const QItemSelectionRange &range : ranges) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool OrderLists::Exec_DeleteItem(const QString &table, const QString &label, int keySubItem,
                                 int labelSubItem, Side side)
{
    if (!readSelectionWhole(side))
        return false;
    const QList<int> rows = selectedRows(side);
    if (rows.isEmpty()) {
        m_prompts.tell(Notice::warning(QStringLiteral("请选择要删除的项")));
        emit focusRequested(side);
        return false;
    }
    const OrderListModel &list = *model(side);
    QStringList keys;
    keys.reserve(rows.size());
    for (int row : rows)
        keys.append(list.row(row).subItem(keySubItem));

    const QString question =
        rows.size() == 1
            ? QString(u"是否要删除 " % label % u": " % list.row(rows.first()).subItem(labelSubItem))
            : QString(u"是否要删除选中的 " % QString::number(rows.size()) % u" 个项?");
    if (!m_prompts.confirm(question))
        return false;

    // One row at a time, all or none: a selection may hold more rows than a statement values.
    StoreTransaction transaction(m_store);
    m_tmpQuery->SetSql(u"Delete From " % table % u" where Uniqid=?");
    for (const QString &key : std::as_const(keys)) {
        m_tmpQuery->BindText(1, key);
        m_tmpQuery->ExecuteStatement();
    }
    transaction.commit();
    return true;
}

void OrderLists::DeleteSelected(Side side)
{
    if (Exec_DeleteItem(OrderTable(side), QStringLiteral("订单号"), OrderRow::Uniqid,
                        OrderRow::OrderId, side))
        RefreshData(side);
}

void OrderLists::DeleteAll(Side side)
{
    const QString question = side == Side::Bought
                                 ? QStringLiteral("是否要删除[已买到宝贝]列表中的所有项?")
                                 : QStringLiteral("是否要删除[已卖出的宝贝]列表中的所有项?");
    if (!m_prompts.confirm(question))
        return;
    // The rows the list shows: those of the account's name before any ":".
    DeleteAccountOrders(*m_tmpQuery, side, accountShort(side));
    m_prompts.tell(Notice::information(QStringLiteral("完成删除所有项,请确认.")));
    model(side)->clear();
    setTotalText(side, totalLabel(0));
}

void OrderLists::N53Click()
{
    if (!readSelectionWhole(Side::Sold))
        return;
    OrderListModel &list = *model(Side::Sold);
    const QString paid = CodeToStatus(BuyerPaid);
    for (int row : selectedRows(Side::Sold)) {
        list.setSubItem(row, OrderRow::ShippingMethod, VirtualGoodsMethod());
        // A refund's hold stays: the seller ticks such a row by hand or not at all.
        if (list.row(row).subItem(OrderRow::Status) == paid &&
            !RefundState::HoldsShipment(list.row(row).subItem(OrderRow::Refund)))
            list.setChecked(row, true);
    }
}

void OrderLists::OpenLink(Side side, int subItem)
{
    const QList<int> rows = selectedRows(side);
    if (rows.isEmpty())
        return;
    const QString orderNumber = model(side)->row(rows.first()).subItem(subItem);
    if (orderNumber.isEmpty())
        return;
    QUrl url(m_tradeHost + QStringLiteral("/trade/detail/trade_item_detail.htm"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("bizOrderId"), orderNumber);
    url.setQuery(query);
    m_linkOpener(url);
}

void OrderLists::ColumnClick(Side side, int column)
{
    // Rows read after a sort would come in the list's own order.
    if (!readWholeList(side))
        return;
    model(side)->sortByColumn(column, m_sortAscending);
    m_sortAscending = !m_sortAscending;
}
