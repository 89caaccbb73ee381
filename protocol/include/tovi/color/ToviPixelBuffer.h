#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tovi {

// Pixel formats by their four-character codes.
enum class ToviPixelFormat : std::uint32_t {
    biPlanar420FullRange = 0x34323066, // '420f': 8-bit luma plane, then interleaved Cb Cr at half size
    bgra = 0x42475241,                 // 'BGRA': one plane, blue, green, red, alpha
};

enum class ToviColorSpace { unspecified, sRGB };

// A picture in memory: a format, a size and its planes, each with its own bytes per row. It owns
// its memory (made here or by a pool) or wraps memory that a decoder or capturer owns.
class ToviPixelBuffer {
public:
    struct Plane {
        std::uint8_t* data = nullptr;
        std::size_t bytesPerRow = 0;
        std::size_t rows = 0;
    };

    // Zeroed memory with every row starting on a 64-byte boundary; nothing for a size below 1.
    static std::shared_ptr<ToviPixelBuffer> make(ToviPixelFormat format, int width, int height);
    // Someone else's memory, kept alive by `owner` as long as the buffer lives.
    static std::shared_ptr<ToviPixelBuffer> wrap(ToviPixelFormat format, int width, int height,
                                                 std::vector<Plane> planes, std::shared_ptr<const void> owner);

    ToviPixelFormat format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t planeCount() const { return planes_.size(); }
    // An empty plane (null data) when `index` is not a plane of the buffer.
    Plane plane(std::size_t index) const { return index < planes_.size() ? planes_[index] : Plane{}; }

    // The memory's identity while a pool recycles it; absent for memory not made by a pool.
    std::optional<std::uint32_t> surfaceID() const { return surfaceID_; }

    ToviColorSpace colorSpace() const { return colorSpace_; }
    void setColorSpace(ToviColorSpace space) { colorSpace_ = space; }

    // The planes a buffer of this format and size has, with rows padded to 64 bytes, and the
    // bytes they take together.
    static std::vector<Plane> planeLayout(ToviPixelFormat format, int width, int height, std::size_t& totalBytes);

    ToviPixelBuffer(ToviPixelFormat format, int width, int height, std::vector<Plane> planes,
                    std::shared_ptr<const void> owner, std::optional<std::uint32_t> surfaceID);

private:
    ToviPixelFormat format_;
    int width_;
    int height_;
    std::vector<Plane> planes_;
    std::shared_ptr<const void> owner_;
    std::optional<std::uint32_t> surfaceID_;
    ToviColorSpace colorSpace_ = ToviColorSpace::unspecified;
};

} // namespace tovi
