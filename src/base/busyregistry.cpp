#include "base/busyregistry.h"

#include <QTimer>

#include <algorithm>

std::vector<BusyRegistry::Source> &BusyRegistry::sources()
{
    static std::vector<Source> instance;
    return instance;
}

QHash<QString, int> &BusyRegistry::scopeCounts()
{
    static QHash<QString, int> instance;
    return instance;
}

void BusyRegistry::addSource(QObject *owner, const QString &name, std::function<bool()> isBusy)
{
    sources().push_back({owner, name, std::move(isBusy)});
}

void BusyRegistry::addTimer(QTimer *timer, const QString &name)
{
    addSource(timer, name, [timer] { return timer->isActive(); });
}

QStringList BusyRegistry::busyNames()
{
    std::vector<Source> &all = sources();
    std::erase_if(all, [](const Source &source) { return source.owner.isNull(); });
    QStringList names;
    for (const Source &source : all) {
        if (!names.contains(source.name) && source.isBusy())
            names.append(source.name);
    }
    for (auto it = scopeCounts().cbegin(); it != scopeCounts().cend(); ++it) {
        if (it.value() > 0 && !names.contains(it.key()))
            names.append(it.key());
    }
    return names;
}

BusyScope::BusyScope(QString name)
    : m_name(std::move(name))
{
    ++BusyRegistry::scopeCounts()[m_name];
}

BusyScope::~BusyScope()
{
    --BusyRegistry::scopeCounts()[m_name];
}
