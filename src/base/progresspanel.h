#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include "base/busyregistry.h"
#include "base/side.h"

#include <map>

// State of the one progress panel and of the process-wide cancel flag. Long runs set the caption
// and test the flag; the main window shows the panel and places it over the pane it is asked for.
class ProgressPanel : public QObject
{
    Q_OBJECT

public:
    explicit ProgressPanel(QObject *parent = nullptr);

    // Asks the window to place the panel over the pane of `side`; a value that names no side
    // does nothing. Neither the text nor the visibility changes.
    void ShowProcessPanel(Side side);

    // Top-left corner of a panel `panelWidth` wide placed over `pane` (in the coordinates of the
    // pane's parent): top = half the pane height + pane top - 10, left = half the pane width
    // minus half the panel width; halves round to even.
    [[nodiscard]] static QPoint placementOver(const QRect &pane, int panelWidth);

    void setCaption(const QString &caption);
    [[nodiscard]] QString caption() const { return m_caption; }

    void show();
    void hide();
    [[nodiscard]] bool isVisible() const { return m_visible; }

    // The last word of a run that has ended (a login's success): sets the caption, and a panel
    // that shows turns finished. A finished panel shows its text without the busy animation, its
    // button reads "关闭", and it keeps no command from starting: the next one closes it.
    // show() and hide() end the finished state.
    void finish(const QString &caption);
    [[nodiscard]] bool isFinished() const { return m_finished; }

    // A run that spans several steps (the batch shipping) is under way from its start to its end,
    // also while the panel is hidden between steps or after a cancel while a step still waits.
    // A run under way is work under way for the busy registry as well.
    void setRunUnderWay(const QString &name, bool underWay);
    [[nodiscard]] bool isRunUnderWay() const { return !m_runs.empty(); }
    // No long operation may start: the panel shows a run at work, or a run is under way.
    [[nodiscard]] bool isBusy() const { return (m_visible && !m_finished) || isRunUnderWay(); }

    // The cancel flag: set only by the panel's cancel button, cleared by the runs at their start
    // and by every list refresh at its end. It also reads as set while the program is closing,
    // so that every run unwinds then as it does on a cancel.
    [[nodiscard]] bool cancelRequested() const;
    void clearCancelRequested() { m_cancelRequested = false; }

    // The cancel button: hides the panel, sets the flag and tells the runs that wait for a login.
    void cancel();

signals:
    void placementRequested(Side side);
    void captionChanged(const QString &caption);
    void visibilityChanged(bool visible);
    void finishedChanged(bool finished);
    void cancelled();

private:
    void setFinished(bool finished);

    QString m_caption;
    bool m_visible = false;
    bool m_finished = false;
    bool m_cancelRequested = false;
    std::map<QString, BusyScope> m_runs;
};
