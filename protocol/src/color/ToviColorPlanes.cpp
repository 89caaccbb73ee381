#include "tovi/color/ToviColorPlanes.h"

#include <cstring>

#include <libyuv/planar_functions.h>

namespace tovi {

namespace {

bool isEvenWithin(int value, int limit) { return value > 0 && value % 2 == 0 && value <= limit; }

int stride(const ToviPixelBuffer::Plane& plane) { return static_cast<int>(plane.bytesPerRow); }

// The plane holds `rows` rows of at least `bytes` bytes.
bool covers(const ToviPixelBuffer::Plane& plane, std::size_t bytes, std::size_t rows) {
    return plane.data && plane.bytesPerRow >= bytes && plane.rows >= rows;
}

} // namespace

std::unique_ptr<ToviColorPlanes> ToviColorPlanes::make(int width, int height, bool packing) {
    if (!isEvenWithin(width, maxWidth) || !isEvenWithin(height, maxHeight)) return nullptr;
    if (std::int64_t{width} * height > maxPixels) return nullptr;
    auto pool = ToviPixelBufferPool::make(packing ? ToviPixelFormat::biPlanar420FullRange : ToviPixelFormat::bgra,
                                          width, packing ? 3 * height : height, maxOutstandingOutputs);
    if (!pool) return nullptr;
    return std::unique_ptr<ToviColorPlanes>(new ToviColorPlanes(width, height, packing, std::move(pool)));
}

ToviColorPlanes::ToviColorPlanes(int width, int height, bool packing, std::unique_ptr<ToviPixelBufferPool> pool)
    : width_(width), height_(height), packing_(packing), pool_(std::move(pool)) {}

std::shared_ptr<ToviPixelBuffer> ToviColorPlanes::convert(const ToviPixelBuffer& input) {
    if (input.width() != width_) return nullptr;
    if (packing_) {
        if (input.height() != height_ || input.format() != ToviPixelFormat::bgra) return nullptr;
    } else {
        if (input.height() != 3 * height_ || input.format() != ToviPixelFormat::biPlanar420FullRange) return nullptr;
    }
    auto output = pool_->take();
    if (!output) return nullptr;
    const bool done = packing_ ? pack(input, *output) : unpack(input, *output);
    // A failed output goes back to the pool when it is dropped here.
    return done ? output : nullptr;
}

bool ToviColorPlanes::unpack(const ToviPixelBuffer& packed, ToviPixelBuffer& bgra) const {
    const auto w = static_cast<std::size_t>(width_);
    const auto h = static_cast<std::size_t>(height_);
    const auto luma = packed.plane(0);
    const auto target = bgra.plane(0);
    // The chroma plane is not read, but a packed picture without one is malformed.
    if (!covers(luma, w, 3 * h) || !packed.plane(1).data || !covers(target, 4 * w, h)) return false;
    const std::uint8_t* green = luma.data;
    const std::uint8_t* red = luma.data + h * luma.bytesPerRow;
    const std::uint8_t* blue = luma.data + 2 * h * luma.bytesPerRow;
    // One interleaving pass; without an alpha plane the routine writes 255.
    libyuv::MergeARGBPlane(red, stride(luma), green, stride(luma), blue, stride(luma), nullptr, 0, target.data,
                           stride(target), width_, height_);
    bgra.setColorSpace(ToviColorSpace::sRGB);
    return true;
}

bool ToviColorPlanes::pack(const ToviPixelBuffer& bgra, ToviPixelBuffer& packed) {
    const auto w = static_cast<std::size_t>(width_);
    const auto h = static_cast<std::size_t>(height_);
    const auto source = bgra.plane(0);
    const auto luma = packed.plane(0);
    const auto chroma = packed.plane(1);
    if (!covers(source, 4 * w, h) || !covers(luma, w, 3 * h) || !chroma.data) return false;
    std::uint8_t* green = luma.data;
    std::uint8_t* red = luma.data + h * luma.bytesPerRow;
    std::uint8_t* blue = luma.data + 2 * h * luma.bytesPerRow;
    // One pass extracts all three channels and drops alpha.
    libyuv::SplitARGBPlane(source.data, stride(source), red, stride(luma), green, stride(luma), blue, stride(luma),
                           nullptr, 0, width_, height_);

    // Packing never writes the chroma plane, so a surface filled once stays neutral when the
    // pool hands it out again.
    bool fill = true;
    if (const auto surface = packed.surfaceID()) {
        std::lock_guard guard(uvLock_);
        fill = initializedUV_.insert(*surface).second;
    }
    if (fill) std::memset(chroma.data, 128, chroma.bytesPerRow * chroma.rows);
    return true;
}

} // namespace tovi
