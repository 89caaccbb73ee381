#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "tovi/color/ToviPixelBuffer.h"
#include "tovi/color/ToviPixelBufferPool.h"

namespace tovi {

// Converts between a BGRA picture of w × h and the packed picture that carries it through a 4:2:0
// stream: a '420f' picture of w × 3h whose luma rows hold green (rows 0 to h - 1), red (h to
// 2h - 1) and blue (2h to 3h - 1), each third at the luma plane's own bytes per row, with a
// neutral (128) chroma plane. Unpacking writes alpha 255; packing ignores alpha.
//
// The unpacking side reads only the luma plane, so a decoder's 4:2:0 picture (planar or
// bi-planar) can be lent with `ToviPixelBuffer::wrap` as '420f', luma plane first.
//
// One converter serves one size and direction. `convert` may run on several threads at once:
// each call fills its own buffer from the converter's pool (at most eight out at a time), and
// only the set of surfaces whose chroma plane is filled is shared.
class ToviColorPlanes {
public:
    static constexpr std::size_t maxOutstandingOutputs = 8;
    static constexpr int maxWidth = 8192;
    static constexpr int maxHeight = 2730;
    static constexpr std::int64_t maxPixels = 9'437'184;

    // Nothing unless width and height are positive and even and within the bounds above.
    static std::unique_ptr<ToviColorPlanes> make(int width, int height, bool packing);

    int width() const { return width_; }
    int height() const { return height_; }
    bool packing() const { return packing_; }

    // A new buffer from the pool, or nothing for an input of the wrong size or format, or when
    // eight outputs are still held. The input is only read.
    std::shared_ptr<ToviPixelBuffer> convert(const ToviPixelBuffer& input);

private:
    ToviColorPlanes(int width, int height, bool packing, std::unique_ptr<ToviPixelBufferPool> pool);
    bool unpack(const ToviPixelBuffer& packed, ToviPixelBuffer& bgra) const;
    bool pack(const ToviPixelBuffer& bgra, ToviPixelBuffer& packed);

    int width_;
    int height_;
    bool packing_;
    std::unique_ptr<ToviPixelBufferPool> pool_;
    std::mutex uvLock_;
    std::unordered_set<std::uint32_t> initializedUV_; // guarded by uvLock_
};

} // namespace tovi
