#pragma once

#include <QImage>

#include "video/VideoPicture.h"

namespace tovi {

// Converts a picture to a BGRA image on the CPU, with the same matrix, range and tone mapping as
// the shader: for snapshots and for scene graphs that draw in software. A null image when the
// picture cannot be converted.
namespace PictureConverter {

QImage toImage(const VideoPicture& picture);

} // namespace PictureConverter

} // namespace tovi
