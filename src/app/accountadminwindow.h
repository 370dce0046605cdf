#pragma once

#include "store/accountregistry.h"

#include <QDialog>

class QLabel;
class QMenu;
class QStandardItemModel;
class QTreeView;
class AccountEditDialog;

// The account window "淘宝帐号管理": lists the stored marketplace accounts and adds, modifies and
// deletes them through the add/modify dialog. Shown modally from the main menu.
class AccountAdminWindow : public QDialog
{
    Q_OBJECT

public:
    // Columns of the list; the last three have no visible column.
    enum Column {
        UserNameColumn,
        PasswordColumn,
        KindColumn,
        RemarkColumn,
        InDayColumn, // "参与一键发货", ticked in place
        UniqidColumn,
        StoredPasswordColumn,
        KindNumberColumn,
        ColumnCount
    };

    AccountAdminWindow(AccountRegistry &registry, AccountEditDialog &editDialog,
                       QWidget *parent = nullptr);

    [[nodiscard]] QTreeView *listView() const { return m_list; }

public slots:
    void refreshList();
    void addAccount();
    void editAccount();
    void deleteAccounts();
    void selectAll();

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] QList<int> selectedRows() const;
    [[nodiscard]] Account accountAt(int row) const;
    void fillList();
    void deleteSelected();

    AccountRegistry &m_registry;
    AccountEditDialog &m_editDialog;
    QStandardItemModel *m_model;
    QTreeView *m_list;
    QLabel *m_status;
    QLabel *m_hint; // what the accounts are for, while there is none
    QMenu *m_popupMenu;
    bool m_filling = false; // the list is being filled: its ticks are the store's
};
