#pragma once

#include "base/prompts.h"
#include "orders/shipmentgate.h"
#include "orders/smartmatch.h"
#include "views/orderlistmodel.h"
#include "views/refreshstatement.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

class DebugTrace;
class ProgressPanel;
class Store;
class StoreQuery;
struct LoginContext;

// The two order lists of the main window, bought and sold: their models and
// selections, the refresh from the store with the association of sold to bought orders, and the
// list commands. The window supplies its filter bars and shows the totals; everything else lives
// here, so that a test drives it without a window. Questions and failures go to the prompts.
class OrderLists : public QObject
{
    Q_OBJECT

public:
    // Pending window messages are processed, and the progress label updated, at the first record
    // and then once every this many records of a refresh.
    static constexpr int recordsPerPump = 500;
    // The sold list's waybills are looked up among the stored sold orders this many per statement.
    static constexpr int waybillsPerLookup = 400;
    // A refresh reads the records of the first screen and a margin; scrolling reads more pages.
    static constexpr int defaultFirstPageSize = 200;
    static constexpr int defaultPageSize = 500;
    // A walk of the rows not read (the export, the batch) reads pages of this many times as many:
    // a page's statements cost much the same for more records, and the rows go once walked.
    static constexpr int walkPagesPerPage = 4;
    // The count of a list's rows waits this long while another operation holds the store.
    static constexpr int countRetryMilliseconds = 200;

    using FilterSource = std::function<PaneFilter(Side side)>;
    using LinkOpener = std::function<void(const QUrl &)>;

    // `marketplaceTradeHost` is the origin of the order detail pages. The store, panel, trace,
    // prompts and login context must outlive this object.
    OrderLists(Store &store, ProgressPanel &progress, DebugTrace &trace, Prompts &prompts,
               const LoginContext &login, QString marketplaceTradeHost, QObject *parent = nullptr);
    ~OrderLists() override;

    [[nodiscard]] OrderListModel *model(Side side) const { return m_models.at(SideNumber(side)); }
    [[nodiscard]] QItemSelectionModel *selection(Side side) const
    {
        return m_selections.at(SideNumber(side));
    }
    [[nodiscard]] QString totalText(Side side) const { return m_totalTexts.at(SideNumber(side)); }

    void setFilterSource(FilterSource source) { m_filterSource = std::move(source); }
    // The couriers' waybill patterns the sold list's rows are checked against; none at first.
    void setCourierRules(CourierRules rules) { m_courierRules = std::move(rules); }
    // Leaves the refund columns out of the sold list's refresh, as before they were: the
    // benchmark's baseline only.
    void setRefundsRead(bool read) { m_refundsRead = read; }
    // Replaces the system's default handler for order pages (tests record the address instead).
    void setLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }

    // The association mode the sold list is refreshed and coloured with (`_Uniqid`'s index).
    // Choosing it neither refreshes nor stores it: the window's change handler does both.
    [[nodiscard]] AssociationMode associationMode() const
    {
        return model(Side::Sold)->associationMode();
    }
    void setAssociationMode(AssociationMode mode);

    // Records read by a refresh and by each page after it (tests read in small pages).
    void setPageSizes(int first, int next)
    {
        m_firstPageSize = first;
        m_pageSize = next;
    }

    // Reloads one list from the store, its first page and the count of its rows; does nothing
    // (NotStarted) while the progress panel shows. The rest is read as the list scrolls, or by
    // readWholeList. A failure is told, and is the outcome.
    RunOutcome RefreshData(Side side);
    // Reads every row of the list not read yet, with the panel and its cancel button, for what
    // needs the whole list. False when it is still not whole: cancelled, or another operation
    // holds the store. A failure is reported and leaves the rows read.
    bool readWholeList(Side side);

    // Of the whole list, read first.
    [[nodiscard]] int GetItemIndex(Side side); // first ticked row, -1 when none
    [[nodiscard]] int GetItemCount(Side side); // number of ticked rows

    void SelectAll(Side side);
    void CheckedAll(Side side);
    void UnCheckedAll(Side side);
    void CheckedSelected(Side side);
    void unCheckedSelected(Side side);

    // Rows selected in the list, in list order.
    [[nodiscard]] QList<int> selectedRows(Side side) const;
    // Reads the rows of the list not read yet when select all selected them too, for a command
    // on every selected row; false when the selection is still not whole.
    bool readSelectionWhole(Side side);

    // Deletes the store records of the selected rows after asking; true when deleted.
    [[nodiscard]] bool Exec_DeleteItem(const QString &table, const QString &label, int keySubItem,
                                       int labelSubItem, Side side);
    // "删除选中项": Exec_DeleteItem for the list's table, then a refresh of the list.
    void DeleteSelected(Side side);
    // "删除所有": after asking, deletes every record of the side's current account.
    void DeleteAll(Side side);
    // Marks the selected sold rows as virtual goods until the next refresh.
    void N53Click();
    // Opens the detail page of the order number in sub-item `subItem` of the first selected row.
    void OpenLink(Side side, int subItem);
    // A header click: sorts with the shared direction flag, then flips it.
    void ColumnClick(Side side, int column);
    [[nodiscard]] bool sortAscending() const { return m_sortAscending; }

signals:
    void totalTextChanged(Side side, const QString &text);
    // The list should take the keyboard focus (after a warning about it, after select all).
    void focusRequested(Side side);

private:
    // What a list was refreshed with, and how far it is read.
    struct ListReading
    {
        quint64 generation = 0; // one per refresh: pages and counts of an older one are dropped
        PaneFilter filter;
        QString account;
        AssociationMode mode = NoAssociation;
        ListCursor cursor;    // after the last record read
        bool counted = false; // its total is shown
        // The rows of the list before the refresh, filled again as the rows are read (freeing a
        // long list and allocating it again would cost as much as reading it); those left over
        // go once the list is read whole.
        std::vector<OrderRow> spare;
    };

    // Where a text cell of a row comes from in the result of the refresh's query.
    struct TextColumn
    {
        static constexpr int caption = -1; // else a sub-item
        int subItem;
        int position;
    };

    void setTotalText(Side side, const QString &text);
    // Keeps select all for the rows the list reads after it, until the seller selects otherwise.
    void followSelectAll(Side side);
    void selectAllRead(Side side, int first, int last);
    void setStatement(StoreQuery &query, const BoundStatement &statement);
    // Reads the next page of at most `limit` records into `rows`, decided as the whole list
    // decides them; true when more may follow. `gated` tells whether the rows were decided, when
    // it raises AppError.
    bool readPage(Side side, ListReading &reading, int limit, std::vector<OrderRow> &rows,
                  bool &gated, bool pump);
    // The model's reader: a page, or every row left.
    OrderListModel::RowBatch readMore(Side side, quint64 generation, bool all);
    // The model's walk over the rows after those it read (OrderListModel::WalkStarter).
    OrderListModel::PageWalk walkUnreadRows(Side side, quint64 generation, bool shipping,
                                            bool withPanel);
    // Whether the list holds a sold record whose waybill the store's keys do not find
    // (BuildUnplainWaybillStatement): its rows are then decided as a whole only.
    [[nodiscard]] bool holdsUnplainWaybills(const ListReading &reading);
    // Counts the rows of the whole list for its total text.
    void countRows(Side side, quint64 generation);
    // The sold records of the list that may ship a waybill of the keys (WaybillKey).
    [[nodiscard]] QStringList recordsSharing(const ListReading &reading,
                                             const QStringList &waybillKeys);
    // Reads the rows of the slice of the list and decides them: the association, the refunds,
    // the smart association and the shipment gate of the sold list. False when a cancel stopped
    // the reading (`pump`): the rows read are left undecided and unticked.
    bool decideRows(Side side, ListReading &reading, const ListSlice &slice,
                    std::vector<OrderRow> &rows, bool pump);
    // Reads the result's rows into `rows`, filling rows of `spare` again where there are; the smart
    // association's keys of each into `facts`, and whether its matched purchase sends nothing
    // into `purchaseGone`, when given. With `pump`, messages are processed as the rows are read,
    // and a cancel stops the reading.
    void readRows(Side side, StoreQuery &query, std::vector<OrderRow> &rows,
                  std::vector<SmartMatchFacts> *facts, std::vector<bool> *purchaseGone, bool pump,
                  std::vector<OrderRow> &spare);
    [[nodiscard]] static std::vector<TextColumn> textColumnsOf(Side side, const StoreQuery &query,
                                                               bool refundsRead);
    [[nodiscard]] static int columnPosition(const StoreQuery &query, const QString &name);
    [[nodiscard]] static bool hasColumn(const StoreQuery &query, const QString &name);
    [[nodiscard]] static std::array<int, 5> smartFactColumns(const StoreQuery &query);
    [[nodiscard]] static SmartMatchFacts smartFactsAt(const StoreQuery &query,
                                                      const std::array<int, 5> &positions);
    // The claims on bought orders (those of `boughtIds`, or all) of every sold order in the
    // reading's date range.
    [[nodiscard]] BoughtClaims smartClaims(const ListReading &reading,
                                           const QStringList &boughtIds);
    // Sold orders by waybill, as the sold table holds them and as the journal holds confirmed
    // shipments: every one holding any of `waybills`, perhaps others too.
    [[nodiscard]] WaybillOwners waybillOwners(const QStringList &waybills);
    // The states of the newest tracks read of `waybills`, for the pickup gate.
    [[nodiscard]] TrackStates trackStates(const QStringList &waybills);
    [[nodiscard]] QString accountShort(Side side) const;

    Store &m_store;
    ProgressPanel &m_progress;
    DebugTrace &m_trace;
    Prompts &m_prompts;
    const LoginContext &m_login;
    QString m_tradeHost;
    std::unique_ptr<StoreQuery> m_dataQuery;   // the refresh's select
    std::unique_ptr<StoreQuery> m_tmpQuery;    // deletes and the waybill lookup
    const StoreQuery *m_failedQuery = nullptr; // the statement a failure is traced with
    std::array<ListReading, 2> m_readings;
    int m_firstPageSize = defaultFirstPageSize;
    int m_pageSize = defaultPageSize;
    std::array<OrderListModel *, 2> m_models{};
    std::array<QItemSelectionModel *, 2> m_selections{};
    std::array<QString, 2> m_totalTexts;
    FilterSource m_filterSource;
    LinkOpener m_linkOpener;
    CourierRules m_courierRules;
    bool m_sortAscending = false; // shared by both lists
    // Select all holds for the rows not read yet (followSelectAll).
    std::array<bool, 2> m_allSelected{};
    bool m_selectingAll = false;
    bool m_refundsRead = true;
};
