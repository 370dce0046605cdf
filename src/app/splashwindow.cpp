#include "app/splashwindow.h"

#include "app/artwork.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

SplashWindow::SplashWindow(const QString &title, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfrmLoginShow"));
    setWindowTitle(title);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto *picture = new QLabel(this);
    picture->setPixmap(BannerPicture(QSize(449, 250), title));
    auto *loading = new QLabel(QStringLiteral("Loading..."), this);
    loading->setObjectName(QStringLiteral("_Loading"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(picture);
    layout->addWidget(loading);
    resize(469, 309);

    m_timer.setObjectName(QStringLiteral("_Timer"));
    m_timer.setInterval(1000);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SplashWindow::askForMainWindow);
}

void SplashWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    resize(467, 307);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_timer.start();
}

void SplashWindow::askForMainWindow()
{
    m_timer.stop();
    hide();
    emit mainWindowDue();
}
