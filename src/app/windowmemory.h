#pragma once

#include <QHash>
#include <QSettings>
#include <QString>

// What the program remembers of its windows from one start to the next: the main window's
// geometry, the column widths the seller chose in each list, the check pane's toggle. It is this
// computer's and this user's, so it lives in the data folder's layout.ini, never in the store that
// other computers may share. The main window makes the one its windows use (active()).
class WindowMemory
{
public:
    static constexpr auto fileName = "layout.ini";

    explicit WindowMemory(const QString &dataFolder);
    ~WindowMemory();
    WindowMemory(const WindowMemory &) = delete;
    WindowMemory &operator=(const WindowMemory &) = delete;

    // The memory the windows opened now use; null when there is none (a window made alone).
    [[nodiscard]] static WindowMemory *active();
    // Makes this the active memory until it is destroyed or another is made active.
    void makeActive();

    // A window's geometry as QWidget::saveGeometry gives it; empty before it was first kept.
    [[nodiscard]] QByteArray geometry(const QString &window) const;
    void setGeometry(const QString &window, const QByteArray &geometry);

    // The widths the seller gave columns of `list`, by column caption.
    [[nodiscard]] QHash<QString, int> columnWidths(const QString &list) const;
    void setColumnWidth(const QString &list, const QString &caption, int width);

    [[nodiscard]] bool flag(const QString &name, bool fallback) const;
    void setFlag(const QString &name, bool on);

private:
    void save();

    mutable QSettings m_settings; // groups are entered to read them
};
