#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

namespace tovi {

// The Mac's cursor picture as the sprite draws it (the session makes it from the cursor-blob
// record): the image, its hotspot in the image's points, and its size in points.
struct CursorImage {
    QImage image;
    QPointF hotspot;
    QSizeF size;
};

} // namespace tovi
