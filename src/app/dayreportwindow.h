#pragma once

#include "app/dayrun.h"

#include <QDialog>

class QStandardItemModel;
class QTreeView;

// "今日发货报告": the day's run as a table, a line per step and per order, with the time each step
// took, and its export to a CSV file. Not modal: the seller keeps working beside it.
class DayReportWindow : public QDialog
{
    Q_OBJECT

public:
    explicit DayReportWindow(QWidget *parent = nullptr);

    void showReport(const QList<DayReportLine> &lines);
    [[nodiscard]] QStandardItemModel &model() const { return *m_model; }

    // The captions of the table's columns.
    [[nodiscard]] static QStringList captions();

private:
    void exportReport();

    QStandardItemModel *m_model;
    QTreeView *m_view;
};
