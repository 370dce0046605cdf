#include "app/processpanelwidget.h"

#include "base/progresspanel.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

ProcessPanelWidget::ProcessPanelWidget(ProgressPanel &panel, QWidget *parent)
    : QFrame(parent)
    , m_caption(new QLabel(panel.caption(), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("_ProcessPanel"));
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("#_ProcessPanel { background: white; border: 1px solid gray; }"));
    setFixedSize(370, 98);

    auto *animation = new BusyAnimation(this);
    animation->setGeometry(14, 14, 32, 32);
    m_caption->setObjectName(QStringLiteral("_lblCaption"));
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_caption->setGeometry(60, 14, 278, 34);
    m_cancel->setObjectName(QStringLiteral("_Cancel"));
    m_cancel->setGeometry(280, 62, 75, 25);

    connect(&panel, &ProgressPanel::captionChanged, m_caption, &QLabel::setText);
    connect(&panel, &ProgressPanel::visibilityChanged, this, [this](bool visible) {
        setVisible(visible);
        if (visible)
            raise();
    });
    setVisible(panel.isVisible());
}

BusyAnimation::BusyAnimation(QWidget *parent)
    : QWidget(parent)
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyAnimation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(48, 93, 184), 4, Qt::SolidLine, Qt::RoundCap));
    // drawArc angles are in sixteenths of a degree.
    painter.drawArc(rect().adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
}

void BusyAnimation::showEvent(QShowEvent *)
{
    m_timer.start();
}

void BusyAnimation::hideEvent(QHideEvent *)
{
    m_timer.stop();
}
