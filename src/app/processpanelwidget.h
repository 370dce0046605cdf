#pragma once

#include <QFrame>
#include <QTimer>

class ProgressPanel;
class QLabel;
class QPushButton;

// The floating progress panel `_ProcessPanel`: an animation, the text `_lblCaption` and the
// cancel button `_Cancel`, showing the state of a ProgressPanel. The main window handles the
// cancel button.
class ProcessPanelWidget : public QFrame
{
    Q_OBJECT

public:
    ProcessPanelWidget(ProgressPanel &panel, QWidget *parent);

    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_caption;
    QPushButton *m_cancel;
};

// The 32 x 32 turning arc on the progress panel; it turns only while it is visible.
class BusyAnimation : public QWidget
{
    Q_OBJECT

public:
    explicit BusyAnimation(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};
