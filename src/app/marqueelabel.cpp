#include "app/marqueelabel.h"

#include <QEvent>
#include <QPainter>
#include <QTimerEvent>

MarqueeLabel::MarqueeLabel(QWidget *parent)
    : QWidget(parent)
{
    QPalette navyText = palette();
    navyText.setColor(QPalette::WindowText, QColor(0, 0, 128));
    setPalette(navyText);
}

void MarqueeLabel::setText(const QString &text)
{
    m_text = text;
    m_position = width();
    updateTimer();
    update();
}

QSize MarqueeLabel::sizeHint() const
{
    return {200, fontMetrics().height() + 4};
}

QSize MarqueeLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height() + 4};
}

bool MarqueeLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip)
        return true; // no hints on this pane
    return QWidget::event(event);
}

void MarqueeLabel::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(m_position, 0, fontMetrics().horizontalAdvance(m_text), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

void MarqueeLabel::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    --m_position;
    if (m_position + fontMetrics().horizontalAdvance(m_text) < 0)
        m_position = width(); // gone at the left, back in from the right
    update();
}

void MarqueeLabel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void MarqueeLabel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void MarqueeLabel::updateTimer()
{
    if (isVisible() && !m_text.isEmpty())
        m_timer.start(stepMilliseconds, this);
    else
        m_timer.stop();
}
