/*
 * Paints the logo mark as one stroked path, taking path and pen width from the item's size at each
 * paint.
 */
#include "ToviMarkItem.h"

#include "ToviMark.h"

#include <QPainter>
#include <QPen>

namespace tovi {

ToviMarkItem::ToviMarkItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ToviMarkItem::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        emit colorChanged();
        update();
    }
}

void ToviMarkItem::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    QPen pen(color_, ToviMark::strokeWidth(bounds), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(pen);
    // Two of the subpaths are open, and a brush would fill the area they span.
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(ToviMark::path(bounds));
}

} // namespace tovi
