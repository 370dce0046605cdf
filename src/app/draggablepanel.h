#pragma once

#include <QPoint>
#include <QWidget>

// A panel over the window's client area that the operator drags by pressing the mouse on its own
// surface (the login panel, which holds the login browser).
class DraggablePanel : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Centres the panel over its parent; halves go to the even neighbour.
    void centreInParent();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_dragging = false;
    QPoint m_dragOffset;
};
