#include "app/accountadminwindow.h"

#include "app/accounteditdialog.h"
#include "base/messagebox.h"
#include "textutil/textutil.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>

namespace {
// Pale row backgrounds, by row index modulo 6.
const std::array<QColor, 6> rowBackgrounds{QColor(240, 255, 240), QColor(255, 255, 240),
                                           QColor(255, 240, 240), QColor(240, 255, 255),
                                           QColor(240, 240, 255), QColor(255, 240, 255)};
} // namespace

AccountAdminWindow::AccountAdminWindow(AccountRegistry &registry, AccountEditDialog &editDialog,
                                       QWidget *parent)
    : QDialog(parent)
    , m_registry(registry)
    , m_editDialog(editDialog)
    , m_model(new QStandardItemModel(0, ColumnCount, this))
    , m_list(new QTreeView(this))
    , m_status(new QLabel(this))
    , m_hint(new QLabel(this))
    , m_popupMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("TfrmAccountAdmin"));
    setWindowTitle(QStringLiteral("淘宝帐号管理"));
    setModal(true);

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("_AccountToolbar"));
    const auto addButton = [&](const char *name, const QString &caption, auto slot) {
        auto *button = new QToolButton(toolbar);
        button->setObjectName(QLatin1String(name));
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        toolbar->addWidget(button);
        connect(button, &QToolButton::clicked, this, slot);
    };
    addButton("_AddAccount", QStringLiteral("添加淘宝帐号"), &AccountAdminWindow::addAccount);
    addButton("_ModifyAccount", QStringLiteral("修改淘宝帐号"), &AccountAdminWindow::editAccount);
    addButton("_DeleteAccount", QStringLiteral("删除淘宝帐号"),
              &AccountAdminWindow::deleteAccounts);
    toolbar->addSeparator();
    addButton("_CloseAccounts", QStringLiteral("关闭"), &QDialog::reject);

    m_model->setHorizontalHeaderLabels({QStringLiteral("淘宝会员名"), QStringLiteral("密码"),
                                        QStringLiteral("帐号用途"), QStringLiteral("描述"),
                                        QStringLiteral("参与一键发货")});
    m_list->setObjectName(QStringLiteral("_RzListView"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setColumnWidth(UserNameColumn, 200);
    m_list->setColumnWidth(PasswordColumn, 100);
    m_list->setColumnWidth(KindColumn, 230);
    m_list->setColumnWidth(RemarkColumn, 115);
    m_list->setColumnWidth(InDayColumn, 100);
    for (const int hidden : {UniqidColumn, StoredPasswordColumn, KindNumberColumn})
        m_list->setColumnHidden(hidden, true);
    connect(m_list, &QTreeView::doubleClicked, this, &AccountAdminWindow::editAccount);
    // The tick is stored as it changes.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (m_filling || item->column() != InDayColumn)
            return;
        const Account account = accountAt(item->row());
        RunCommand([this, &account] { m_registry.setInDay(account.uniqid, account.inDay); });
    });

    m_popupMenu->setObjectName(QStringLiteral("_PopupMenuAccount"));
    const auto addItem = [&](const char *name, const QString &caption, auto slot) {
        QAction *action = m_popupMenu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
    };
    addItem("_SelectAllAccounts", QStringLiteral("全选(&A)"), &AccountAdminWindow::selectAll);
    m_popupMenu->addSeparator();
    addItem("_AddAccountItem", QStringLiteral("添加淘宝帐号"), &AccountAdminWindow::addAccount);
    addItem("_ModifyAccountItem", QStringLiteral("修改淘宝帐号"), &AccountAdminWindow::editAccount);
    addItem("_DeleteAccountItem", QStringLiteral("删除淘宝帐号"),
            &AccountAdminWindow::deleteAccounts);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint &position) { m_popupMenu->popup(m_list->mapToGlobal(position)); });

    auto *statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    m_status->setObjectName(QStringLiteral("_AccountStatus"));
    statusBar->addWidget(m_status, 1);

    m_hint->setObjectName(QStringLiteral("_AccountHint"));
    m_hint->setText(
        QStringLiteral("还没有淘宝帐号: 请添加买号 (向供货商下单, 下载\"已买到的宝贝\") "
                       "和卖号 (卖给顾客, 下载\"已卖出的宝贝\"并发货)."));
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(8, 6, 8, 6);
    m_hint->setStyleSheet(QStringLiteral("background: rgb(255, 250, 220);"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_hint);
    layout->addWidget(m_list, 1);
    layout->addWidget(statusBar);
    resize(780, 400); // every column whole, the day's tick too
}

void AccountAdminWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    refreshList();
}

void AccountAdminWindow::refreshList()
{
    RunCommand([this] { fillList(); });
}

void AccountAdminWindow::fillList()
{
    m_filling = true;
    const auto filled = qScopeGuard([this] { m_filling = false; });
    m_model->removeRows(0, m_model->rowCount());
    const QIcon accountIcon = style()->standardIcon(QStyle::SP_FileDialogInfoView);
    for (const Account &account : m_registry.accountsByKind()) {
        const int row = m_model->rowCount();
        QList<QStandardItem *> items;
        items.append(new QStandardItem(accountIcon, TrimText(account.userName)));
        items.append(new QStandardItem(QStringLiteral("********")));
        items.append(new QStandardItem(AccountRegistry::kindText(account.kind)));
        items.append(new QStandardItem(account.remark));
        auto *inDay = new QStandardItem;
        inDay->setCheckable(true);
        inDay->setCheckState(account.inDay ? Qt::Checked : Qt::Unchecked);
        items.append(inDay);
        items.append(new QStandardItem(QString::number(account.uniqid)));
        items.append(new QStandardItem(account.storedPassword));
        items.append(new QStandardItem(QString::number(account.kind)));
        for (QStandardItem *item : items) {
            item->setBackground(rowBackgrounds[static_cast<size_t>(row % 6)]);
            if (account.kind == Account::Buy)
                item->setForeground(QColor(Qt::darkBlue));
        }
        m_model->appendRow(items);
    }
    m_status->setText(QStringLiteral(" 共 ") + QString::number(m_model->rowCount()) +
                      QStringLiteral(" 项"));
    m_hint->setVisible(m_model->rowCount() == 0);
}

QList<int> AccountAdminWindow::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_list->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

Account AccountAdminWindow::accountAt(int row) const
{
    Account account;
    account.userName = m_model->item(row, UserNameColumn)->text();
    account.remark = m_model->item(row, RemarkColumn)->text();
    account.uniqid = m_model->item(row, UniqidColumn)->text().toLongLong();
    account.storedPassword = m_model->item(row, StoredPasswordColumn)->text();
    account.kind = m_model->item(row, KindNumberColumn)->text().toInt();
    account.inDay = m_model->item(row, InDayColumn)->checkState() == Qt::Checked;
    return account;
}

void AccountAdminWindow::addAccount()
{
    m_editDialog.prepareAdd();
    if (m_editDialog.exec() == QDialog::Accepted)
        refreshList();
}

void AccountAdminWindow::editAccount()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        MessageBox::warning(QStringLiteral("请选择要修改的淘宝帐号."));
        return;
    }
    m_editDialog.prepareModify(accountAt(rows.first()));
    if (m_editDialog.exec() == QDialog::Accepted)
        refreshList();
}

void AccountAdminWindow::deleteAccounts()
{
    RunCommand([this] { deleteSelected(); });
}

void AccountAdminWindow::deleteSelected()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        MessageBox::warning(QStringLiteral("请选择要删除的项"));
        m_list->setFocus();
        return;
    }
    QList<qint64> uniqids;
    for (const int row : rows)
        uniqids.append(accountAt(row).uniqid);
    const QString question =
        rows.size() == 1 ? QString(u"是否要删除: " % accountAt(rows.first()).userName)
                         : QString(u"是否要删除选中的 " % QString::number(rows.size()) % u" 个项?");
    if (!MessageBox::question(question))
        return;
    m_registry.remove(uniqids);
    fillList();
}

void AccountAdminWindow::selectAll()
{
    m_list->selectAll();
    m_list->setFocus();
}
