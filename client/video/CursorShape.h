#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

namespace tovi {

// The Mac's cursor picture: the image, its hotspot in the image's points, and its size in points.
struct CursorShape {
    QImage image;
    QPointF hotspot;
    QSizeF size;
};

} // namespace tovi
