/*
 * Paints the stepped outline as a Qt Quick item. Each setter stores a value only if it differs,
 * then changed() emits the shared signal and asks for a repaint. paint() builds its paths afresh
 * from the item's current size.
 */
#include "ToviPixelShapeItem.h"

#include <QPainter>

namespace tovi {

ToviPixelShapeItem::ToviPixelShapeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // paint() reads antialiasing(), so toggling it has to cause a repaint.
    connect(this, &QQuickPaintedItem::antialiasingChanged, this, [this] { update(); });
}

void ToviPixelShapeItem::changed() {
    emit shapeChanged();
    update();
}

void ToviPixelShapeItem::setUnit(double unit) {
    if (unit != shape_.unit) {
        shape_.unit = unit;
        changed();
    }
}

void ToviPixelShapeItem::setInsetAmount(double amount) {
    if (amount != shape_.insetAmount) {
        shape_.insetAmount = amount;
        changed();
    }
}

void ToviPixelShapeItem::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        changed();
    }
}

void ToviPixelShapeItem::setBorderColor(const QColor& color) {
    if (color != borderColor_) {
        borderColor_ = color;
        changed();
    }
}

void ToviPixelShapeItem::setBorderWidth(double width) {
    if (width != borderWidth_) {
        borderWidth_ = width;
        changed();
    }
}

void ToviPixelShapeItem::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing, antialiasing());
    painter->setPen(Qt::NoPen);
    painter->fillPath(shape_.path(bounds), color_);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        // The border lies inside the outline: the ring between the shape and the shape inset.
        QPainterPath ring = shape_.path(bounds);
        // Under the odd-even rule a point inside both paths stays unfilled. On a 20 by 20 item
        // without inset, a border of 10 makes the inner path empty, so the border colour covers
        // the whole shape.
        ring.addPath(shape_.inset(borderWidth_).path(bounds));
        ring.setFillRule(Qt::OddEvenFill);
        painter->fillPath(ring, borderColor_);
    }
}

} // namespace tovi
