#pragma once

#include "tovi/media/ToviPictureCoder.h"

class QImage;

namespace tovi {

// JPEG coding through QImage. Decoding checks the picture's size before it allocates anything.
class QtPictureCoder final : public ToviPictureCoder {
public:
    // Larger pictures are refused unread.
    static constexpr int maxSide = 8192;

    std::optional<Bytes> jpeg(const ToviImage& image, double quality) override;
    std::optional<ToviImage> thumbnail(ByteView encoded, int maxPixelSize) override;

    // The picture as BGRA rows (B, G, R, A in memory); empty for a null image.
    static ToviImage toToviImage(const QImage& image);
};

} // namespace tovi
