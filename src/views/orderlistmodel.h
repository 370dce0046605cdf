#pragma once

#include "base/side.h"
#include "orders/orderrow.h"
#include "orders/shipdeadline.h"
#include "orders/shipmentrows.h"
#include "views/refreshstatement.h"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <optional>
#include <vector>

// The rows of one order list, bought or sold, in display order. The views show them; the
// commands, the batch shipping and the export read and change them here.
//
// A list is read from the store a page at a time: the rows read so far are the model's rows, and
// the view asks for more (canFetchMore, fetchMore) as it scrolls towards their end. The export and
// the batch walk the rows not read a page at a time without keeping them (forEachUnreadPage,
// forEachTickedRow), and tick all holds for them as they come; a sort reads the rest first with
// fetchAll.
//
// The sold list is also the batch's rows (ShipmentRows): what it reports follows the row by its
// key, wherever sorting moved it and whatever a refresh did to the list meanwhile.
class Clock;

class OrderListModel : public QAbstractTableModel, public ShipmentRows
{
    Q_OBJECT

public:
    // The rows a reader read, and whether more are left to read. A batch `whole` holds every row
    // of the list, those read before too, decided again over the whole list (see takeWholeList).
    struct RowBatch
    {
        std::vector<OrderRow> rows;
        bool more = false;
        bool whole = false;
        bool failed = false; // the list stays incomplete until it is refreshed
    };
    // Reads the list's next rows: every row left when `all`, else a page. A reader that fails
    // says so and leaves nothing more to read; one cancelled reads nothing and leaves the rest.
    using RowReader = std::function<RowBatch(bool all)>;
    // Whether the reader may read now: not while another store operation is under way.
    using ReadGate = std::function<bool()>;
    // Reads the rows after those the list held when it began, a page per call, decided as the
    // first screen decides its pages, without taking them into the list; `more` tells whether
    // another page follows. A page that fails is told and ends the walk (`failed`).
    using PageWalk = std::function<RowBatch()>;
    // Begins a walk. With `shipping`, none (an empty walk) when a page of this list cannot be
    // decided among the rows it depends on alone: only the whole list decides every row then.
    // A walk `withPanel`, taken whole within one call, shows the progress panel between its pages
    // where no run shows one, and its cancel ends the walk as a failed page does.
    using WalkStarter = std::function<PageWalk(bool shipping, bool withPanel)>;

    // Both lists: the caption and sub-items 0 to 16.
    static constexpr int ColumnCount = OrderRow::SubItemCount;
    // The sold list's matched purchase, after them (PurchaseText).
    static constexpr int PurchaseColumn = ColumnCount;
    // The sold list's time left to ship a paid order (ShipDeadline), after it.
    static constexpr int DeadlineColumn = PurchaseColumn + 1;
    // Shown last by the sold list while the smart association is chosen.
    static constexpr int ConfidenceColumn = DeadlineColumn + 1;

    explicit OrderListModel(Side side, QObject *parent = nullptr);

    [[nodiscard]] Side side() const { return m_side; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    [[nodiscard]] const std::vector<OrderRow> &rows() const { return m_rows; }
    [[nodiscard]] const OrderRow &row(int index) const { return m_rows.at(index); }
    // The text shown in `column` of row `index`.
    [[nodiscard]] QString cellText(int index, int column) const;

    void clear();
    // Empties the list as clear() does and hands its rows over, for the next reading to fill
    // again (OrderLists::readRows): a long list is then not freed and allocated anew.
    [[nodiscard]] std::vector<OrderRow> takeRows();
    void appendRows(std::vector<OrderRow> rows);

    // The rows after those read come from `reader` (none when empty), and `walk` walks them
    // without reading them into the list (none: what needs them reads the list whole). clear()
    // drops both.
    void setRowReader(RowReader reader, ReadGate gate = {}, WalkStarter walk = {});
    [[nodiscard]] bool hasUnreadRows() const { return static_cast<bool>(m_reader); }
    // Whether the rows not read may be read now (see ReadGate).
    [[nodiscard]] bool mayReadUnreadRows() const { return !m_readGate || m_readGate(); }
    // Visits the rows not read yet, a page at a time, as they would come into the list (with the
    // ticks of tick all and what the batch did with them), without keeping them. False when a
    // page could not be read (it was told), or the list has rows not read and no walk.
    bool forEachUnreadPage(const std::function<void(const std::vector<OrderRow> &page)> &visit);
    // forEachUnreadPage as each row's texts of the columns from `firstColumn` to `columnCount` - 1
    // (cellText), for an export (UnreadRecords).
    bool forEachUnreadRecord(int firstColumn, int columnCount,
                             const std::function<void(const QStringList &texts)> &visit);
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Reads every row left; false when the list is not whole (a read failed, or was cancelled).
    bool fetchAll();

    void setChecked(int index, bool checked);
    // Ticks or unticks every row of the list: the rows read now, and those read later as they
    // come (remembered with the list until it is refreshed), without reading them.
    void setAllChecked(bool checked);
    void setSubItem(int index, int subItem, const QString &text);
    // Marks a row as held for the seller, with the reason its tooltip shows.
    void setHold(int index, ShipmentHold hold, const QString &note);

    // The batch's rows (ShipmentRows).
    [[nodiscard]] bool settleTicks() override;
    [[nodiscard]] bool
    forEachTickedRow(const std::function<void(const ShipmentRow &)> &visit) override;
    [[nodiscard]] std::optional<ShipmentRow> firstTickedRow() const override;
    void report(const ShipmentRow &row, RowShipment what, const QString &holdNote = {}) override;

    [[nodiscard]] int firstCheckedRow() const; // -1 when no row is ticked
    [[nodiscard]] int checkedCount() const;
    // Rows the refresh held back for the seller (OrderRow::isHeld), ticked or not.
    [[nodiscard]] int heldCount() const;

    // Stable sort by the list's column comparison; selections follow their rows.
    void sortByColumn(int column, bool ascending);

    // The sold list draws the association columns navy while a mode other than 0 is chosen, and
    // shows the match confidence column while the smart association is.
    void setAssociationMode(AssociationMode mode);
    [[nodiscard]] bool showsConfidence() const;
    [[nodiscard]] AssociationMode associationMode() const { return m_associationMode; }

    // The sold list's deadline column counts the time left by `deadline` at the clock's time;
    // without a clock it stays empty. The time moves on: deadlinesMoved() shows it anew.
    void setShipDeadline(ShipDeadline deadline, const Clock *clock);
    [[nodiscard]] const ShipDeadline &shipDeadline() const { return m_deadline; }
    void deadlinesMoved();

    [[nodiscard]] static QString columnCaption(Side side, int column);
    [[nodiscard]] static int columnWidth(Side side, int column); // 0: the column is hidden
    [[nodiscard]] static QColor rowBackground(int index);
    [[nodiscard]] QColor cellForeground(int index, int column) const;

private:
    // The tick of the rows not read yet, as they come into the list.
    enum class UnreadTicks {
        AsRead, // as the refresh decided them
        All,    // tick all
        None    // untick all
    };
    // What the batch did with a row not read yet, for the row to show once it is read.
    struct UnreadShipment
    {
        ShipmentRow row;
        RowShipment what;
        QString holdNote;
        bool untick = true; // not once tick all ticked it again
    };
    // The walk the batch's first ticked row comes from, kept from step to step.
    struct TickWalk
    {
        quint64 readerGeneration = 0;
        std::size_t rowsHeld = 0;
        UnreadTicks ticks = UnreadTicks::AsRead;
        bool settled = false;
        PageWalk walk;
        std::vector<OrderRow> page;
        std::size_t next = 0;
        bool more = true;
    };

    void emitRowChanged(int index, const QList<int> &roles);
    // Gives rows not read yet the ticks of tick all and what the batch did with them.
    // Returns the positions in m_unreadShipments of those done.
    std::vector<std::size_t> prepareUnreadRows(std::vector<OrderRow> &rows) const;
    // Whether the batch took `row` already, while it was not read.
    [[nodiscard]] bool shippedUnread(const OrderRow &row) const;
    // Shows on `row` what the batch did with it.
    static void applyShipment(OrderRow &row, RowShipment what, const QString &holdNote);

    // Appends what the reader gives; drops the reader when nothing is left.
    void readRows(bool all);
    // Takes the list decided again as a whole. The decisions of a page were made among the rows
    // the page depends on; the whole list's are the ones that count. A row read before keeps a
    // tick set since, and takes its new hold; when the rows read are no longer the start of the
    // list (the store changed meanwhile) the list is replaced.
    void takeWholeList(std::vector<OrderRow> whole);

    Side m_side;
    ShipDeadline m_deadline;
    const Clock *m_clock = nullptr;
    AssociationMode m_associationMode = NoAssociation;
    std::vector<OrderRow> m_rows;
    RowReader m_reader;
    ReadGate m_readGate;
    WalkStarter m_walkStarter;
    UnreadTicks m_unreadTicks = UnreadTicks::AsRead;
    bool m_unreadSettled = false; // settleTicks: of them, what cannot ship comes unticked
    std::vector<UnreadShipment> m_unreadShipments;
    mutable std::optional<TickWalk> m_tickWalk;
    bool m_reading = false;         // a reader pumping messages is not entered again
    bool m_readFailed = false;      // the rows after those read could not be read
    quint64 m_readerGeneration = 0; // a reader set or dropped while another read
};
