#pragma once

#include "base/side.h"
#include "views/orderrow.h"
#include "views/refreshstatement.h"

#include <QAbstractTableModel>
#include <QColor>

#include <vector>

// The rows of one order list, bought or sold, in display order. The views show them; the
// commands, the batch shipping and the export read and change them here.
class OrderListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = OrderRow::SubItemCount; // caption + sub-items 0 to 16
    // Shown after them by the sold list while the smart association is chosen.
    static constexpr int ConfidenceColumn = ColumnCount;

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
    [[nodiscard]] const QString &cellText(int index, int column) const;

    void clear();
    void appendRows(std::vector<OrderRow> rows);

    void setChecked(int index, bool checked);
    void setAllChecked(bool checked);
    void setSubItem(int index, int subItem, const QString &text);
    // Marks a row as held for the seller, with the reason its tooltip shows.
    void setHold(int index, ShipmentHold hold, const QString &note);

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

    [[nodiscard]] static QString columnCaption(Side side, int column);
    [[nodiscard]] static int columnWidth(Side side, int column); // 0: the column is hidden
    [[nodiscard]] static QColor rowBackground(int index);
    [[nodiscard]] QColor cellForeground(int index, int column) const;

private:
    void emitRowChanged(int index, const QList<int> &roles);

    Side m_side;
    AssociationMode m_associationMode = NoAssociation;
    std::vector<OrderRow> m_rows;
};
