#pragma once

// The drawn trackpad of the phone's portrait layout: the pad colour, a grid of faint dots, the
// hint line, clipped to the kit's pixel-stepped shape and outlined by its inner border, with the touch surface filling it.
#include <memory>

#include <QQuickPaintedItem>

#include "input/surfaces/TrackpadSurface.h"

namespace tovi {

class Trackpad : public QQuickPaintedItem {
    Q_OBJECT
public:
    static constexpr double dotPitch = 18;
    static constexpr double pixelUnit = 2; // the kit's pixel shape, for the clip and the border

    explicit Trackpad(QQuickItem* parent = nullptr, std::shared_ptr<Scheduler> scheduler = nullptr);

    TrackpadSurface* surface() const { return surface_; }
    void paint(QPainter* painter) override;

    // The dot centres strictly inside a canvas of that size.
    static std::vector<QPointF> dotCentres(QSizeF size);

protected:
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    TrackpadSurface* surface_;
};

} // namespace tovi
