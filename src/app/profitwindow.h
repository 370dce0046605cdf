#pragma once

#include "shipping/profitreport.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QStandardItemModel;
class QTableView;
class Store;

// "经营概况": what the shop sold and earned over a range of days, for one or all sell accounts:
// the figures, a bar chart of the profit per day with the orders sold as a line, and the same
// days in the list _ProfitList beneath, both drawn from one ProfitReport.
class ProfitWindow : public QDialog
{
    Q_OBJECT

public:
    // `accounts` are the sell accounts' short names; `current` is chosen first when among them.
    // The days are `from` to `to` (the sold list's, so that the counts agree with it); the last
    // seven days when they are not given.
    ProfitWindow(Store &store, const QStringList &accounts, const QString &current,
                 QWidget *parent = nullptr, QDate from = {}, QDate to = {});

    // Reads the figures again for the range and account chosen.
    void refresh();
    [[nodiscard]] const ProfitReport &report() const { return m_report; }
    [[nodiscard]] const QStandardItemModel &model() const { return *m_model; }
    [[nodiscard]] QChart &chart() const;
    // Writes the chart as a PNG picture to `path`; false when it could not be written.
    [[nodiscard]] bool saveChart(const QString &path) const;

private:
    void showReport();
    void exportChart();

    Store &m_store;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QComboBox *m_account;
    QLabel *m_summary;
    QChartView *m_chartView;
    QStandardItemModel *m_model;
    QTableView *m_days;  // the days of the list, scrolling
    QTableView *m_total; // its 合计 row beneath, always in view
    ProfitReport m_report;
};
