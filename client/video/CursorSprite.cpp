/*
 * Draws the pointer as a small item that is larger than its picture by a margin on every side.
 * `setShape` settles the picture, its size in points and the hotspot as a fraction of that size;
 * `placeAt` and `paint` both build on these values. A new shape does not move the item, so the
 * owner has to call `placeAt` again after `setShape` to keep the hotspot on the same point.
 */
#include "video/CursorSprite.h"

#include <algorithm>

#include <QPainter>

namespace tovi {

CursorSprite::CursorSprite(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setZ(100);
    setVisible(false);
    setAntialiasing(true);
    // Gives the item the arrow's size and anchor from the start, so `placeAt` works before any
    // shape has arrived.
    setShape(std::nullopt);
}

// Built at the first call and shared by all sprites afterwards.
const QPainterPath& CursorSprite::arrowPath() {
    static const QPainterPath path = [] {
        QPainterPath p;
        p.moveTo(0, 0);
        p.lineTo(0, 16.8);
        p.lineTo(4, 12.8);
        p.lineTo(6.8, 19.2);
        p.lineTo(9.6, 18);
        p.lineTo(6.9, 12);
        p.lineTo(12, 12);
        p.closeSubpath();
        return p;
    }();
    return path;
}

void CursorSprite::setShape(const std::optional<CursorImage>& shape) {
    if (shape && !shape->image.isNull() && shape->size.width() > 0 && shape->size.height() > 0) {
        // The host states the size; a cursor is never larger than `largestSize` points, and its
        // picture never holds more than twice that in pixels, whatever the host claims.
        QSizeF size = shape->size;
        // Both sides shrink by one factor: a stated 512 by 128 becomes 256 by 64. The picture's
        // pixels are limited separately below, since a small stated size can come with a huge
        // image.
        if (size.width() > largestSize || size.height() > largestSize)
            size.scale(largestSize, largestSize, Qt::KeepAspectRatio);
        const int largestPixels = static_cast<int>(2 * largestSize);
        image_ = shape->image.width() > largestPixels || shape->image.height() > largestPixels
                     ? shape->image.scaled(largestPixels, largestPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     : shape->image;
        bounds_ = QRectF(QPointF(0, 0), size);
        // Divided by the stated size, not the reduced one, so the fraction survives the scaling: a
        // hotspot at 128 of 512 gives 0.25, which is 64 of the 256 points shown. Clamping keeps a
        // hotspot outside the picture on its edge.
        anchor_ = QPointF(std::clamp(shape->hotspot.x() / shape->size.width(), 0.0, 1.0),
                          std::clamp(shape->hotspot.y() / shape->size.height(), 0.0, 1.0));
    } else {
        image_ = QImage();
        bounds_ = arrowPath().boundingRect();
        anchor_ = QPointF(0, 0);
    }
    // The margin counts on both sides, so the 12 by 19.2 arrow makes an item of 18 by 25.2. The
    // repaint is asked for explicitly because a new picture may have the same size as the old one.
    setSize(bounds_.size() + QSizeF(2 * margin, 2 * margin));
    update();
}

void CursorSprite::placeAt(QPointF point) {
    const QPointF topLeft(point.x() - anchor_.x() * bounds_.width(), point.y() - anchor_.y() * bounds_.height());
    // With a 64 by 64 sprite, anchor 0.25 and point (100, 50), the picture starts at (84, 34) and
    // the item at (81, 31). `hotspotPosition` adds the same amounts back.
    setPosition(topLeft - QPointF(margin, margin));
}

QPointF CursorSprite::hotspotPosition() const {
    return position() + QPointF(margin, margin) +
           QPointF(anchor_.x() * bounds_.width(), anchor_.y() * bounds_.height());
}

void CursorSprite::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to the picture's corner, so the arrow's outline and shadow, which reach
    // past its path, still fall inside the item.
    painter->translate(margin, margin);
    if (!image_.isNull()) {
        painter->drawImage(QRectF(QPointF(0, 0), bounds_.size()), image_);
        return;
    }
    const QPainterPath& arrow = arrowPath();
    // Shadow: black at 0.3, one point down, softened by a wide faint stroke.
    painter->save();
    // The shift belongs to the shadow alone; the restore below undoes it before the arrow itself
    // is drawn on top.
    painter->translate(0, 1);
    painter->setPen(QPen(QColor(0, 0, 0, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(QColor(0, 0, 0, 77));
    painter->drawPath(arrow);
    painter->restore();
    painter->setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::white);
    painter->drawPath(arrow);
}

} // namespace tovi
