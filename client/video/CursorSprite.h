#pragma once

#include <optional>

#include <QPainterPath>
#include <QQuickPaintedItem>

#include "video/CursorImage.h"

namespace tovi {

// The on-picture pointer: the Mac's cursor image with its hotspot, or the built-in arrow with
// its tip at the pointer position. Its owner places it with `placeAt`.
class CursorSprite final : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit CursorSprite(QQuickItem* parent = nullptr);

    // The closed arrow through seven points, tip at the origin, in points.
    static const QPainterPath& arrowPath();

    // A cursor's size at most, in points (a larger stated size is scaled down to it).
    static constexpr qreal largestSize = 256;

    // A shape with an image and a positive size replaces the arrow; anything else restores it.
    void setShape(const std::optional<CursorImage>& shape);
    // Puts the hotspot (or the arrow's tip) on `point`, in the parent's coordinates.
    void placeAt(QPointF point);

    QSizeF spriteSize() const { return bounds_.size(); }
    QPointF anchor() const { return anchor_; } // fraction of the sprite's size
    QPointF hotspotPosition() const;           // where the hotspot currently sits, parent coordinates

    void paint(QPainter* painter) override;

private:
    static constexpr qreal margin = 3; // room for the arrow's shadow and stroke

    QImage image_;
    QRectF bounds_;
    QPointF anchor_;
};

} // namespace tovi
