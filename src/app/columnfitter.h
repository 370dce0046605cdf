#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

class QAbstractItemView;
class QHeaderView;
class QTableView;
class QTreeView;

// Sizes the columns of a list or table to their contents each time its rows are read anew, each
// within a maximum (the address and other long texts may be wider), so that what the seller
// checks is not cut. A column the seller drags keeps the seller's width, remembered for the list
// (by its object name) in the active window memory, across starts. A dialog whose columns are
// wider than the dialog grows, within its screen.
class ColumnFitter : public QObject
{
    Q_OBJECT

public:
    static constexpr int maximumWidth = 240;
    static constexpr int wideMaximumWidth = 420;

    // Fits the columns of `view` from now on; the fitter lives as long as the view.
    static ColumnFitter *attach(QTreeView *view);
    static ColumnFitter *attach(QTableView *view);

    // Columns, by caption, that may grow to the wider maximum.
    void setWideColumns(const QStringList &captions);
    // Another view of the same model (showing other rows of it): its cells count too.
    void fitAlso(QAbstractItemView *other);
    // Fits now rather than once the event loop runs.
    void fitNow();

    // How many cells of `column` show less than their whole text at the column's width now.
    [[nodiscard]] static int cutCells(const QAbstractItemView &view, const QHeaderView &header,
                                      int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ColumnFitter(QAbstractItemView *view, QHeaderView *header);
    void scheduleFit();
    void rememberWidth(int column, int width);
    void growWindowToColumns();

    QPointer<QAbstractItemView> m_view;
    QPointer<QHeaderView> m_header;
    QPointer<QAbstractItemView> m_other;
    QSet<QString> m_wide;
    QTimer m_fitTimer;
    bool m_fitting = false;
    bool m_seller = false; // the seller's mouse is on the header: resizes are the seller's
};
