#pragma once

#include <memory>

#include <QImage>
#include <QSize>

#include "video/VideoPicture.h"

namespace tovi {

// Converts a picture to a BGRA image on the CPU, with the same matrix, range and tone mapping as
// the shader: for snapshots and for scene graphs that draw in software. A null image when the
// picture cannot be converted.
namespace PictureConverter {

QImage toImage(const VideoPicture& picture);
// The same, drawn at most `fit` large (aspect kept by the caller): a planar picture larger than
// that has its planes scaled down first (box filter), so the conversion and the drawing handle
// the shown pixels only. Other pictures, and `fit` not smaller, convert whole.
QImage toImage(const VideoPicture& picture, QSize fit);
// A copy of a planar picture's planes scaled to `size`; null when it cannot be made.
std::shared_ptr<VideoPicture> scaled(const VideoPicture& picture, QSize size);

} // namespace PictureConverter

} // namespace tovi
