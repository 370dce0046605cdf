#pragma once

#include <QTimer>
#include <QWidget>

// The splash window shown while the program starts: a borderless white panel with a picture and
// "Loading...". One second after it is shown its timer asks for the main window.
class SplashWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SplashWindow(const QString &title, QWidget *parent = nullptr);

    [[nodiscard]] QTimer *timer() { return &m_timer; }

signals:
    void mainWindowDue();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void askForMainWindow();

    QTimer m_timer;
};
