#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QTimer;

// Who is working right now: the download and shipping runs, the list refreshes, the browsers and
// the armed timers of a run report here, so that the operator script can wait until the program
// is idle. A source is asked each time; it disappears with its owner.
class BusyRegistry
{
public:
    // `isBusy` is called whenever someone asks; `owner` ends the registration when destroyed.
    static void addSource(QObject *owner, const QString &name, std::function<bool()> isBusy);
    // Busy while the timer is active (a one-shot timer armed for the next step of a run).
    static void addTimer(QTimer *timer, const QString &name);

    [[nodiscard]] static QStringList busyNames();
    [[nodiscard]] static bool isIdle() { return busyNames().isEmpty(); }

private:
    struct Source
    {
        QPointer<QObject> owner;
        QString name;
        std::function<bool()> isBusy;
    };
    static std::vector<Source> &sources();
    friend class BusyScope;
    static QHash<QString, int> &scopeCounts();
};

// Marks a stretch of work as busy while it lives, for work that runs inside one call while it
// pumps events (a list refresh, an import).
class BusyScope
{
public:
    explicit BusyScope(QString name);
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QString m_name;
};
