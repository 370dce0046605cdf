#include "app/draggablepanel.h"

#include <QMouseEvent>

#include <cmath>

namespace {
// Halves go to the even neighbour, as the window positions were always rounded.
int roundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}
} // namespace

void DraggablePanel::centreInParent()
{
    const QWidget *window = parentWidget();
    if (!window)
        return;
    move(roundHalfEven(window->width() / 2.0 - width() / 2.0),
         roundHalfEven(window->height() / 2.0 - height() / 2.0));
}

void DraggablePanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !parentWidget()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - pos();
    event->accept();
}

void DraggablePanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void DraggablePanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    event->accept();
}
