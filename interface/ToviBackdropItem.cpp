/*
 * Paints the background in two passes, the canvas colour and then the dots, worked out from the
 * item's current size on each paint.
 */
#include "ToviBackdropItem.h"

#include "ToviBackdrop.h"

#include <QPainter>
#include <QPainterPath>

namespace tovi {

ToviBackdropItem::ToviBackdropItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ToviBackdropItem::setDark(bool dark) {
    // Setting the same value again neither signals nor repaints.
    if (dark != dark_) {
        dark_ = dark;
        emit darkChanged();
        update();
    }
}

void ToviBackdropItem::paint(QPainter* painter) {
    const ColorScheme scheme = dark_ ? ColorScheme::dark : ColorScheme::light;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillRect(QRectF(0, 0, width(), height()), ToviStyle::canvas(scheme));
    QPainterPath dots;
    for (const QRectF& dot : ToviBackdrop::dots(width(), height())) {
        dots.addRect(dot);
    }
    // Off for the dots, so their edges stay hard instead of blending into the canvas.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillPath(dots, ToviBackdrop::dotColor(scheme));
}

} // namespace tovi
