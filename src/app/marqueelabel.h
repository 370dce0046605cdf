#pragma once

#include <QBasicTimer>
#include <QString>
#include <QWidget>

// A status-bar pane that scrolls its text from right to left in navy, one pixel every 20 ms. It
// keeps a hint text but never shows it: the pane has no tooltip.
class MarqueeLabel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int stepMilliseconds = 20;

    explicit MarqueeLabel(QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    // Starts the text again from the right edge.
    void setText(const QString &text);
    [[nodiscard]] QString hintText() const { return m_hintText; }
    void setHintText(const QString &hintText) { m_hintText = hintText; }

    // Where the text's left edge is drawn, in pixels from the pane's left edge.
    [[nodiscard]] int scrollPosition() const { return m_position; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();

    QString m_text;
    QString m_hintText;
    int m_position = 0;
    QBasicTimer m_timer;
};
