#pragma once

#include "store/accountregistry.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The add/modify dialog of one marketplace account, created once and reused. It carries the
// uniqid of the account being modified (0 when adding) and, when modifying, the stored password
// text, which the placeholder in the password field stands for.
class AccountEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AccountEditDialog(AccountRegistry &registry, QWidget *parent = nullptr);

    // Caption "添加淘宝帐号", fields emptied, uniqid 0; the kind box keeps its last choice.
    void prepareAdd();
    // Caption "修改淘宝帐号", fields from `account`, the password field showing the placeholder.
    void prepareModify(const Account &account);

    [[nodiscard]] qint64 uniqid() const { return m_uniqid; }

public slots:
    void confirm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void saveAccount();

    AccountRegistry &m_registry;
    qint64 m_uniqid = 0;
    QString m_keptStoredPassword;

    QComboBox *m_kind;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    QLineEdit *m_remark;
    QCheckBox *m_inDay;
};
