#pragma once

// The drawn trackpad of the portrait layouts: the pad colour, a grid of faint dots, the
// hint line, clipped to the kit's pixel-stepped shape and outlined by its inner border, with the touch surface filling it.
#include <memory>

#include <QColor>
#include <QQuickPaintedItem>

#include "input/surfaces/TrackpadSurface.h"

namespace tovi {

class Trackpad : public QQuickPaintedItem {
    Q_OBJECT
    // The pad and its hint, in the screen's colour scheme.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor hintColor READ hintColor WRITE setHintColor NOTIFY colorsChanged)
public:
    static constexpr double dotPitch = 18;
    static constexpr double pixelUnit = 2; // the kit's pixel shape, for the clip and the border

    explicit Trackpad(QQuickItem* parent = nullptr, std::shared_ptr<Scheduler> scheduler = nullptr);

    TrackpadSurface* surface() const { return surface_; }
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor hintColor() const { return hintColor_; }
    void setHintColor(const QColor& color);
    void paint(QPainter* painter) override;

    // The dot centres strictly inside a canvas of that size.
    static std::vector<QPointF> dotCentres(QSizeF size);

signals:
    void colorsChanged();

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    TrackpadSurface* surface_;
    QColor color_{0x1f, 0x22, 0x2a};
    QColor hintColor_{0x8a, 0x90, 0x9c};
};

} // namespace tovi
