#pragma once

#include <QFrame>
#include <QTimer>

class BusyAnimation;
class ProgressPanel;
class QLabel;
class QPushButton;

// The floating progress panel `_ProcessPanel`: an animation, the text `_lblCaption` and the
// button `_Cancel`, showing the state of a ProgressPanel. The panel grows with its text, so that
// a line is never cut, up to the width of the window that holds it; a finished panel shows no
// animation and its button reads "关闭". Whoever holds the panel handles its button.
class ProcessPanelWidget : public QFrame
{
    Q_OBJECT

public:
    ProcessPanelWidget(ProgressPanel &panel, QWidget *parent);

    // A panel of its own over `window` (a window opened over the main window), centred in it, so
    // that the progress of what runs while the window is open shows in front of it.
    static ProcessPanelWidget *overWindow(ProgressPanel &panel, QWidget *window);

    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QLabel *captionLabel() const { return m_caption; }
    [[nodiscard]] bool showsAnimation() const;

signals:
    // The panel took another size for its text.
    void resized();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitCaption();
    void centreInParent();

    QLabel *m_caption;
    QPushButton *m_cancel;
    BusyAnimation *m_animation;
    bool m_centred = false;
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
