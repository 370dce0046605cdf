#pragma once

#include "shipping/logisticstable.h"
#include "store/storequery.h"
#include "textutil/courierrules.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeView;
class Store;

// The rows of the courier list: column 0 is the row's caption, the company's code, column 1 its
// name, column 2 the number of its waybill patterns (shown only: the export leaves it out).
class LogisticsListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int RulesColumn = 2;

    // `rules` must outlive the model.
    LogisticsListModel(const CourierRules &rules, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void setCompanies(std::vector<LogisticsCompany> companies);

private:
    const CourierRules &m_rules;
    std::vector<LogisticsCompany> m_companies;
};

// "快递公司列表": the courier table with a keyword search, copying a column of the highlighted
// rows and the CSV export, and a waybill tester against the couriers' patterns. Created once at
// start-up and shown modally by the main window.
class LogisticsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit LogisticsWindow(Store &store, CourierRules rules = {}, QWidget *parent = nullptr);

    [[nodiscard]] const LogisticsListModel &model() const { return m_model; }
    [[nodiscard]] QItemSelectionModel *selection() const;

    // Reloads the list with the keyword of the search box.
    void refreshList();
    // Copies the code (tag -1) or the name (tag 0) of the highlighted rows.
    void copyCells(int tag);
    // Checks the tester's waybill against the table, and against the highlighted company.
    void checkWaybill();

public slots:
    void closeWindow(); // "退出"
    void exportList();  // "导出"
    void search();      // "搜索"

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildPopupMenu();

    StoreQuery m_query; // MSQueryTmp
    CourierRules m_rules;
    LogisticsListModel m_model;
    QTreeView *m_list = nullptr;
    QLineEdit *m_keyword = nullptr;
    QLabel *m_total = nullptr;
    QLineEdit *m_waybill = nullptr;
    QLabel *m_waybillResult = nullptr;
    QMenu *m_popupMenu = nullptr;
};
