#include "app/accounteditdialog.h"

#include "base/messagebox.h"
#include "textutil/textutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AccountEditDialog::AccountEditDialog(AccountRegistry &registry, QWidget *parent)
    : QDialog(parent)
    , m_registry(registry)
    , m_kind(new QComboBox(this))
    , m_userName(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_remark(new QLineEdit(this))
    , m_inDay(new QCheckBox(QStringLiteral("参与一键发货"), this))
{
    setObjectName(QStringLiteral("TfrmAccountModi"));
    setWindowTitle(QStringLiteral("添加淘宝帐号"));
    setModal(true);

    m_kind->setObjectName(QStringLiteral("_nType"));
    m_kind->addItem(AccountRegistry::kindText(Account::Buy));
    m_kind->addItem(AccountRegistry::kindText(Account::Sell));
    m_kind->setCurrentIndex(Account::Buy);
    m_userName->setObjectName(QStringLiteral("_UserName"));
    m_password->setObjectName(QStringLiteral("_Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_remark->setObjectName(QStringLiteral("_Remark"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("帐号用途:"), m_kind);
    form->addRow(QStringLiteral("淘宝会员名:"), m_userName);
    form->addRow(QStringLiteral("密码"), m_password);
    form->addRow(QStringLiteral("描述:"), m_remark);
    m_inDay->setObjectName(QStringLiteral("_InDay"));
    m_inDay->setToolTip(QStringLiteral("一键发货时登录这个帐号: 买号下载已买到的宝贝, "
                                       "卖号下载已卖出的宝贝并发货"));
    m_inDay->setChecked(true);
    form->addRow(QString(), m_inDay);

    auto *ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("_OK"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("_CancelEdit"));
    for (QPushButton *button : {ok, cancel}) {
        // Enter moves between the fields; it must not press a button.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(ok, &QPushButton::clicked, this, &AccountEditDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, 200);

    for (QLineEdit *edit : {m_userName, m_password, m_remark})
        edit->installEventFilter(this);
}

void AccountEditDialog::prepareAdd()
{
    setWindowTitle(QStringLiteral("添加淘宝帐号"));
    m_userName->clear();
    m_password->clear();
    m_remark->clear();
    m_inDay->setChecked(true);
    m_uniqid = 0;
    m_keptStoredPassword.clear();
    m_userName->setFocus();
}

void AccountEditDialog::prepareModify(const Account &account)
{
    setWindowTitle(QStringLiteral("修改淘宝帐号"));
    m_userName->setText(account.userName);
    m_password->setText(QLatin1String(AccountRegistry::passwordPlaceholder));
    m_keptStoredPassword = account.storedPassword;
    m_remark->setText(account.remark);
    m_inDay->setChecked(account.inDay);
    m_kind->setCurrentIndex(account.kind == Account::Sell ? Account::Sell : Account::Buy);
    m_uniqid = account.uniqid;
    m_userName->setFocus();
}

void AccountEditDialog::confirm()
{
    RunCommand([this] { saveAccount(); });
}

void AccountEditDialog::saveAccount()
{
    Account account;
    account.uniqid = m_uniqid;
    account.userName = TrimText(m_userName->text());
    account.remark = m_remark->text();
    account.inDay = m_inDay->isChecked();
    account.kind = m_kind->currentIndex();
    const QString password = m_password->text();

    if (account.userName.isEmpty()) {
        MessageBox::warning(QStringLiteral("请输入淘宝会员名."));
        m_userName->setFocus();
        return;
    }
    if (password.isEmpty()) {
        MessageBox::warning(QStringLiteral("请输入密码."));
        m_password->setFocus();
        return;
    }
    if (m_registry.nameTaken(account.userName, account.kind, m_uniqid)) {
        MessageBox::warning(QStringLiteral("淘宝会员名:\"") + account.userName +
                            QStringLiteral("\" 已存在,请重新输入."));
        m_userName->setFocus();
        m_userName->selectAll();
        return;
    }
    account.storedPassword =
        m_registry.storedPasswordFor(password, m_keptStoredPassword, account.userName);
    if (m_uniqid == 0)
        m_registry.add(account);
    else
        m_registry.modify(account);
    accept();
}

bool AccountEditDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
