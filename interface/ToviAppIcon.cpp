/*
 * Describes the icon as a list of coloured paths in a 64-unit square and turns that list into
 * pixels or into SVG text. image() and svg() each call layers() and draw in list order, so a
 * change to a shape or colour there reaches both. A layer with a stroke above 0 is outlined, the
 * others are filled.
 */
#include "ToviAppIcon.h"

#include "ToviMark.h"
#include "ToviPixelShape.h"
#include "ToviStyle.h"
#include "ToviTone.h"

#include <QPainter>

namespace tovi::ToviAppIcon {
namespace {

// Six significant digits with a dot as the decimal mark whatever the locale, as SVG needs: 2.5 is
// written "2.5" and 64 is written "64".
QByteArray number(double value) { return QByteArray::number(value, 'g', 6); }

QByteArray pathData(const QPainterPath& path) {
    QByteArray d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QByteArray point = number(e.x) + ' ' + number(e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement: d += (d.isEmpty() ? "M" : " M") + point; break;
        case QPainterPath::LineToElement: d += " L" + point; break;
        // A cubic curve arrives as one CurveToElement and two CurveToDataElements, so "C" is
        // written once and the two points after it complete its three pairs.
        case QPainterPath::CurveToElement: d += " C" + point; break;
        case QPainterPath::CurveToDataElement: d += ' ' + point; break;
        }
    }
    return d;
}

// Drops the alpha, which svg() writes as a separate opacity.
QByteArray rgb(const QColor& color) { return color.name(QColor::HexRgb).toLatin1(); }

} // namespace

std::vector<Layer> layers() {
    // The kit's framed panel (faint edge, rim, border, tone), its steps four units wide.
    const QRectF panel(1, 1, canvas - 2, canvas - 2);
    const ToviPixelShape shape{4, 0};
    QColor faint = ToviStyle::line(ColorScheme::light);
    faint.setAlphaF(0.4f);
    const QRectF mark(10, 10, canvas - 20, canvas - 20);
    // Order matters: each further inset panel covers the middle of the one before and leaves a
    // band of it showing as the frame.
    return {
        {shape.path(panel), faint},
        {shape.inset(1).path(panel), ToviStyle::rim(ColorScheme::light)},
        {shape.inset(2.5).path(panel), ToviStyle::line(ColorScheme::light)},
        {shape.inset(4).path(panel), ToviTones::color(ToviTone::mint, ColorScheme::light)},
        {ToviMark::path(mark), ToviStyle::ink(ColorScheme::light), ToviMark::strokeWidth(mark)},
    };
}

QImage image(int size) {
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with uninitialised pixels, so the ground must be cleared before
    // painting.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // At size 16 the scale is 0.25, so one pixel spans 64 / 16 = 4 units, the least stroke width
    // used below.
    painter.scale(size / canvas, size / canvas);
    for (const Layer& layer : layers()) {
        if (layer.stroke > 0) {
            // Never thinner than one pixel, so the smallest sizes still show the mark.
            const double width = std::max(layer.stroke, canvas / size);
            painter.strokePath(layer.path, QPen(layer.color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else {
            painter.fillPath(layer.path, layer.color);
        }
    }
    painter.end();
    return picture;
}

QByteArray svg() {
    const QByteArray side = number(canvas);
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side +
                      "\" viewBox=\"0 0 " + side + ' ' + side + "\">\n";
    for (const Layer& layer : layers()) {
        text += "  <path d=\"" + pathData(layer.path) + '"';
        if (layer.stroke > 0) {
            // The width goes out as the layer has it, without the one-pixel minimum of image(),
            // since the SVG has no fixed pixel size.
            text += " fill=\"none\" stroke=\"" + rgb(layer.color) + "\" stroke-width=\"" + number(layer.stroke) +
                    "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        } else {
            text += " fill=\"" + rgb(layer.color) + '"';
        }
        if (layer.color.alpha() < 255) text += " opacity=\"" + number(layer.color.alphaF()) + '"';
        text += "/>\n";
    }
    text += "</svg>\n";
    return text;
}

} // namespace tovi::ToviAppIcon
