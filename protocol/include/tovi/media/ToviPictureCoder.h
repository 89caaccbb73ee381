#pragma once

#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/media/ToviImage.h"

namespace tovi {

// JPEG coding of call pictures. The platform implements it; both operations may be called from
// any thread.
class ToviPictureCoder {
public:
    virtual ~ToviPictureCoder() = default;
    // The picture as a JPEG at `quality` (0 to 1); nothing when encoding fails.
    virtual std::optional<Bytes> jpeg(const ToviImage& image, double quality) = 0;
    // The first picture in `encoded`, turned upright by its orientation and scaled down (never up)
    // to at most `maxPixelSize` on its long side; nothing when it does not decode.
    virtual std::optional<ToviImage> thumbnail(ByteView encoded, int maxPixelSize) = 0;
};

} // namespace tovi
