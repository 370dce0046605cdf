#include "app/windowmemory.h"

#include "store/platform/privatefiles.h"

#include <QDir>

namespace {
WindowMemory *activeMemory = nullptr;

QString columnsGroup(const QString &list)
{
    return QStringLiteral("columns/") + list;
}
} // namespace

WindowMemory::WindowMemory(const QString &dataFolder)
    : m_settings(QDir(dataFolder).filePath(QLatin1String(fileName)), QSettings::IniFormat)
{}

WindowMemory::~WindowMemory()
{
    if (activeMemory == this)
        activeMemory = nullptr;
}

WindowMemory *WindowMemory::active()
{
    return activeMemory;
}

void WindowMemory::makeActive()
{
    activeMemory = this;
}

QByteArray WindowMemory::geometry(const QString &window) const
{
    return m_settings.value(QStringLiteral("geometry/") + window).toByteArray();
}

void WindowMemory::setGeometry(const QString &window, const QByteArray &geometry)
{
    m_settings.setValue(QStringLiteral("geometry/") + window, geometry);
    save();
}

QHash<QString, int> WindowMemory::columnWidths(const QString &list) const
{
    QHash<QString, int> widths;
    m_settings.beginGroup(columnsGroup(list));
    for (const QString &caption : m_settings.childKeys()) {
        bool isNumber = false;
        const int width = m_settings.value(caption).toInt(&isNumber);
        if (isNumber && width > 0)
            widths.insert(caption, width);
    }
    m_settings.endGroup();
    return widths;
}

void WindowMemory::setColumnWidth(const QString &list, const QString &caption, int width)
{
    m_settings.setValue(columnsGroup(list) + u'/' + caption, width);
    save();
}

bool WindowMemory::flag(const QString &name, bool fallback) const
{
    return m_settings.value(QStringLiteral("flags/") + name, fallback).toBool();
}

void WindowMemory::setFlag(const QString &name, bool on)
{
    m_settings.setValue(QStringLiteral("flags/") + name, on);
    save();
}

void WindowMemory::save()
{
    // Like every file of the data folder, the user's own.
    m_settings.sync();
    KeepPrivate(m_settings.fileName());
}
