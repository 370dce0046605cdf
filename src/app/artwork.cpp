#include "app/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor brandColor(48, 93, 184);

QPixmap iconPixmap(int extent)
{
    QPixmap pixmap(extent, extent);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    const qreal margin = extent / 16.0;
    box.addRoundedRect(QRectF(margin, margin, extent - 2 * margin, extent - 2 * margin),
                       extent / 5.0, extent / 5.0);
    painter.fillPath(box, brandColor);
    // A parcel: a box with a band.
    painter.setPen(QPen(Qt::white, extent / 16.0));
    const QRectF parcel(extent * 0.25, extent * 0.3, extent * 0.5, extent * 0.42);
    painter.drawRect(parcel);
    painter.drawLine(QPointF(parcel.center().x(), parcel.top()),
                     QPointF(parcel.center().x(), parcel.bottom()));
    return pixmap;
}
} // namespace

QIcon ApplicationIcon()
{
    QIcon icon;
    for (const int extent : {16, 32, 48, 64})
        icon.addPixmap(iconPixmap(extent));
    return icon;
}

QPixmap BannerPicture(const QSize &size, const QString &title)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(233, 238, 238));
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(pixmap.rect(), gradient);
    painter.drawPixmap(24, 24, iconPixmap(64));
    QFont font = painter.font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(brandColor);
    painter.drawText(QRect(100, 24, size.width() - 110, 64), Qt::AlignVCenter | Qt::AlignLeft,
                     title);
    return pixmap;
}
