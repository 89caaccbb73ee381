#pragma once

// Compresses decoded RGB pictures to ProRes 4444 (BT.709 primaries and matrix, sRGB transfer)
// with libavcodec's ProRes encoder, one picture at a time and synchronously. Qt-free.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tovi/core/Bytes.h"

namespace tovi {

// One 8-bit RGB picture as the display path holds it.
struct RGBPicture {
    enum class Layout {
        gbrPlanes, // three planes of width x height: green, red, blue
        bgra,      // one packed plane, 4 bytes per pixel
    };
    Layout layout = Layout::gbrPlanes;
    int width = 0;
    int height = 0;
    const std::uint8_t* planes[3] = {}; // gbrPlanes: G, R, B; bgra: planes[0]
    int strides[3] = {};
};

class ToviRGBMovieEncoder {
public:
    // Nothing (and `error` says why) when the size is unusable or the encoder cannot be opened.
    static std::unique_ptr<ToviRGBMovieEncoder> make(int width, int height, std::string* error = nullptr);
    ~ToviRGBMovieEncoder();
    ToviRGBMovieEncoder(const ToviRGBMovieEncoder&) = delete;
    ToviRGBMovieEncoder& operator=(const ToviRGBMovieEncoder&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // One ProRes 4444 frame; nothing when the picture is not of the encoder's size or the
    // encoder fails.
    std::optional<Bytes> encode(const RGBPicture& picture);

private:
    struct Codec;
    ToviRGBMovieEncoder() = default;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<Codec> codec_;
};

} // namespace tovi
