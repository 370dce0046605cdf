#pragma once

#include "store/accountregistry.h"

#include <QDialog>

class QLabel;
class QMenu;
class QStandardItemModel;
class QTreeView;
class TfrmAccountModi;

// The account window "淘宝帐号管理": lists the stored marketplace accounts and adds, modifies and
// deletes them through the add/modify dialog. Shown modally from the main menu.
class TfrmAccountAdmin : public QDialog
{
    Q_OBJECT

public:
    // Columns of the list; the last three have no visible column.
    enum Column {
        UserNameColumn,
        PasswordColumn,
        KindColumn,
        RemarkColumn,
        UniqidColumn,
        StoredPasswordColumn,
        KindNumberColumn,
        ColumnCount
    };

    TfrmAccountAdmin(AccountRegistry &registry, TfrmAccountModi &editDialog,
                     QWidget *parent = nullptr);

    [[nodiscard]] QTreeView *listView() const { return m_list; }

public slots:
    void RefreshData();
    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void SelectAllClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] QList<int> selectedRows() const;
    [[nodiscard]] Account accountAt(int row) const;
    void fillList();
    void deleteSelected();

    AccountRegistry &m_registry;
    TfrmAccountModi &m_editDialog;
    QStandardItemModel *m_model;
    QTreeView *m_list;
    QLabel *m_status;
    QMenu *m_popupMenu;
};
