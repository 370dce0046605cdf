#pragma once

#include <QDialog>
#include <QList>

#include "views/refreshstatement.h"

class ParcelWatch;
class QLineEdit;
class QSpinBox;
class QStandardItemModel;
class RefundDesk;
class ShipmentJournal;
struct PlannedShipment;

// The batch as it will run, one ticked row a line: order, kind, company, waybill and what the
// batch does with it. Offered by the confirmation before a batch.
class ShipmentPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ShipmentPreviewDialog(const QList<PlannedShipment> &plan, QWidget *parent = nullptr);

    [[nodiscard]] const QStandardItemModel &model() const { return *m_model; }

private:
    QStandardItemModel *m_model;
};

// "发货记录": every attempt to ship an order as the journal keeps it, newest first, with a
// search and the CSV export.
class ShipmentJournalWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ShipmentJournalWindow(ShipmentJournal &journal, QWidget *parent = nullptr);

    // Reads the journal again with the search box's keyword.
    void refresh();
    [[nodiscard]] const QStandardItemModel &model() const { return *m_model; }

private:
    ShipmentJournal &m_journal;
    QLineEdit *m_keyword;
    QStandardItemModel *m_model;
};

// "退款处理": the sold orders of the sell account and the sold pane's dates that have a refund,
// their matched purchase by the current association and what to do about it, with a search and
// the CSV export.
class RefundWindow : public QDialog
{
    Q_OBJECT

public:
    RefundWindow(RefundDesk &desk, QString accountShort, PaneFilter filter, AssociationMode mode,
                 QWidget *parent = nullptr);

    // Reads the cases again with the search box's keyword.
    void refresh();
    [[nodiscard]] const QStandardItemModel &model() const { return *m_model; }

private:
    RefundDesk &m_desk;
    QString m_accountShort;
    PaneFilter m_filter;
    AssociationMode m_mode;
    QLineEdit *m_keyword;
    QStandardItemModel *m_model;
};

// "物流跟踪": the watch's rows in the list _TraceList, the days it looks back, reading on demand
// and the CSV export. 揽收超时 rows are red. It only shows the watch, which lives on when it
// closes.
class ParcelWatchWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ParcelWatchWindow(ParcelWatch &watch, QWidget *parent = nullptr);

    // The list again from the watch's rows.
    void showRows();

signals:
    // "读取物流".
    void readRequested();

private:
    ParcelWatch &m_watch;
    QSpinBox *m_days;
    QStandardItemModel *m_model;
};
