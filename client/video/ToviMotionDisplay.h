#pragma once

#include <memory>
#include <variant>

#include "video/VideoDecoder.h"
#include "video/VideoPicture.h"

namespace tovi {

class ToviColorPlanes;

// The 4:4:4 motion decoder: each w x 3h HEVC picture carries the green, red and blue planes of a
// w x h picture stacked in its luma. Decodes synchronously. The video shader draws the planes
// straight from the decoded luma; the plane converter unpacks them to BGRA where an image is
// needed (snapshots, the software scene graph).
class ToviMotionDisplay {
public:
    struct Picture {
        std::shared_ptr<VideoPicture> picture;
    };
    struct Nothing {};
    struct Failed {
        int error = 0;
    };
    using Output = std::variant<Picture, Nothing, Failed>;

    // Nothing when the coded height is not a multiple of 3 or the plane converter refuses the size.
    static std::unique_ptr<ToviMotionDisplay> make(std::unique_ptr<VideoDecoder> decoder);

    // Decodes one compressed motion picture; returns after the decode has finished.
    Output restore(const AVPacket& packet);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    ToviMotionDisplay() = default;

    std::unique_ptr<VideoDecoder> decoder_;
    std::shared_ptr<ToviColorPlanes> planes_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace tovi
