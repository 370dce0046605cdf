#include "app/aboutbox.h"

#include "app/artwork.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

AboutBox::AboutBox(const QString &title, const QString &versionText, const QString &homePage,
                   const QString &supportEmail, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_versionText(versionText)
    , m_version(new QLabel(this))
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("_Picture"));
    picture->setPixmap(BannerPicture(QSize(400, 120), title));
    m_version->setObjectName(QStringLiteral("_Version"));
    auto *homePageLabel = new QLabel(QStringLiteral("网站：") + homePage, this);
    homePageLabel->setObjectName(QStringLiteral("_HomePage"));
    auto *emailLabel = new QLabel(QStringLiteral("邮箱：") + supportEmail, this);
    emailLabel->setObjectName(QStringLiteral("_Email"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    for (QLabel *label : {m_version, homePageLabel, emailLabel}) {
        label->setContentsMargins(24, 0, 24, 0);
        layout->addWidget(label);
    }
    for (QLabel *label : {picture, m_version, homePageLabel, emailLabel})
        label->installEventFilter(this);

    auto *closeAction = new QAction(this);
    closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeAction, &QAction::triggered, this, &QDialog::accept);
    addAction(closeAction);
}

void AboutBox::showEvent(QShowEvent *event)
{
    m_version->setText(QStringLiteral("版本：") + m_versionText);
    QDialog::showEvent(event);
    if (QWidget *owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutBox::mousePressEvent(QMouseEvent *event)
{
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void AboutBox::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
}
