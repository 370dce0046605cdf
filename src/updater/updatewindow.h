#pragma once

#include "updater/updaterun.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// The updater's window: shows what the update run reports and, once the run is over, offers to
// start the main program when it closes.
class UpdateWindow : public QWidget
{
    Q_OBJECT

public:
    // `programFolder` holds the main executable and dorrik.ini. The run starts 100 ms after
    // construction.
    explicit UpdateWindow(const QString &programFolder, QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void startRun();
    void runFinished(UpdateRun::Ending ending);
    void setGridCell(int row, int column, const QString &text);

    UpdateRun m_run;
    QLabel *m_title;
    QTableWidget *m_grid;
    QLabel *m_message;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    QTimer *m_timer;
    bool m_closeAfterRun = false;    // closing was asked for while the run was under way
    bool m_installedNothing = false; // the run ended in a failure; the old program stays
};
