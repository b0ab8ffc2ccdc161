/*
 * Paints a white glyph on a rounded brown tile at each listed size and gathers the pixmaps into
 * one icon.
 */
#include "app/default_icon.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int ICON_SIZES[] = {16, 32, 48};
const QColor CHESTNUT(0x8B, 0x45, 0x13);

QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so without this the corners outside the rounded tile
    // would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CHESTNUT);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
    QFont font;
    // Integer arithmetic: 16 gives 12 pixels, 32 gives 24 and 48 gives 36.
    font.setPixelSize(size * 3 / 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("栗"));
    return pixmap;
}

} // namespace

QIcon DefaultIcon()
{
    QIcon icon;
    for (const int size : ICON_SIZES) {
        icon.addPixmap(drawIcon(size));
    }
    return icon;
}
