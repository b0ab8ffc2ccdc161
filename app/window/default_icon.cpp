#include "app/window/default_icon.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <QTextStream>

namespace {

constexpr int ICON_SIZES[] = {16, 32, 48};
const QColor CHESTNUT(0x8B, 0x45, 0x13);
const QColor GLYPH_COLOUR(Qt::white);
constexpr qreal CORNER_RATIO = 0.2;
constexpr int GLYPH_NUMERATOR = 3; // the glyph is 3/4 of the square's height
constexpr int GLYPH_DENOMINATOR = 4;

QString glyphText()
{
    return QStringLiteral("栗");
}

QFont glyphFont(int size)
{
    QFont font;
    font.setPixelSize(size * GLYPH_NUMERATOR / GLYPH_DENOMINATOR);
    return font;
}

QPainterPath backgroundShape(int size)
{
    QPainterPath path;
    const qreal radius = size * CORNER_RATIO;
    path.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    return path;
}

// The glyph's outline, centred as a centred line of text would be.
QPainterPath glyphShape(int size)
{
    const QFont font = glyphFont(size);
    const QFontMetricsF metrics(font);
    const QPointF baseline((size - metrics.horizontalAdvance(glyphText())) / 2,
                           (size - metrics.height()) / 2 + metrics.ascent());
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addText(baseline, font, glyphText());
    return path;
}

QString number(qreal value)
{
    return QString::number(value, 'f', 3);
}

// SVG path data of `path`: its moves, lines and cubic curves, each subpath closed.
QString svgPathData(const QPainterPath& path)
{
    QString data;
    QTextStream out(&data);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            out << (i == 0 ? "M" : "ZM") << number(element.x) << ' ' << number(element.y);
            break;
        case QPainterPath::LineToElement:
            out << 'L' << number(element.x) << ' ' << number(element.y);
            break;
        case QPainterPath::CurveToElement:
            out << 'C' << number(element.x) << ' ' << number(element.y);
            break;
        case QPainterPath::CurveToDataElement:
            out << ' ' << number(element.x) << ' ' << number(element.y);
            break;
        }
    }
    if (path.elementCount() > 0) {
        out << 'Z';
    }
    return data;
}

} // namespace

QIcon DefaultIcon()
{
    QIcon icon;
    for (const int size : ICON_SIZES) {
        icon.addPixmap(QPixmap::fromImage(DefaultIconImage(size)));
    }
    return icon;
}

QImage DefaultIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(backgroundShape(size), CHESTNUT);
    painter.fillPath(glyphShape(size), GLYPH_COLOUR);
    return image;
}

QByteArray DefaultIconSvg(int size)
{
    const QString side = QString::number(size);
    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side
        << "\" viewBox=\"0 0 " << side << ' ' << side << "\">\n"
        << "  <path fill=\"" << CHESTNUT.name() << "\" d=\"" << svgPathData(backgroundShape(size))
        << "\"/>\n"
        << "  <path fill=\"" << GLYPH_COLOUR.name() << "\" fill-rule=\"nonzero\" d=\""
        << svgPathData(glyphShape(size)) << "\"/>\n"
        << "</svg>\n";
    return svg.toUtf8();
}

bool DefaultIconHasGlyph()
{
    return QFontMetricsF(glyphFont(ICON_SIZES[0])).inFont(glyphText().at(0));
}
