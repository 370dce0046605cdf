#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's pictures, drawn at run time: the application and tray icon, the splash picture
// and the About box picture.
[[nodiscard]] QIcon ApplicationIcon();
[[nodiscard]] QPixmap BannerPicture(const QSize &size, const QString &title);
