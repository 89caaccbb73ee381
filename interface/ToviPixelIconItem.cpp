/*
 * Paints one named pixel icon in a single colour, sized to the item. The name is kept as given and
 * looked up only in paint, so an unknown one can be set and read back but draws nothing.
 */
#include "ToviPixelIconItem.h"

#include <QPainter>
#include <QPainterPath>

namespace tovi {

ToviPixelIconItem::ToviPixelIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void ToviPixelIconItem::setKind(const QString& kind) {
    if (kind != kind_) {
        kind_ = kind;
        emit iconChanged();
        update();
    }
}

void ToviPixelIconItem::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        emit iconChanged();
        update();
    }
}

void ToviPixelIconItem::paint(QPainter* painter) {
    const auto kind = ToviPixelIcon::named(kind_.toStdString());
    if (!kind) {
        return;
    }
    QPainterPath cells;
    for (const QRectF& cell : ToviPixelIcon::cells(*kind, width(), height())) {
        cells.addRect(cell);
    }
    // Keeps cell edges hard even where whole points fall between device pixels.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillPath(cells, color_);
}

} // namespace tovi
