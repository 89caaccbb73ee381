/*
 * Describes pictures as planes of rows over memory that the buffer keeps alive through a shared
 * owner. planeLayout works out row sizes without addresses; make allocates one zeroed block and
 * places the planes one after another in it, while wrap takes planes and owner from the caller.
 */
#include "tovi/color/ToviPixelBuffer.h"

#include <cstdlib>
#include <cstring>

namespace tovi {

namespace {

constexpr std::size_t rowAlignment = 64;

// Rounds up to the next multiple of 64: 100 becomes 128, and 64 stays 64.
std::size_t padded(std::size_t bytes) { return (bytes + rowAlignment - 1) / rowAlignment * rowAlignment; }

} // namespace

std::vector<ToviPixelBuffer::Plane> ToviPixelBuffer::planeLayout(ToviPixelFormat format, int width, int height,
                                                                 std::size_t& totalBytes) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    std::vector<Plane> planes;
    if (format == ToviPixelFormat::bgra) {
        planes.push_back({nullptr, padded(4 * w), h});
    } else {
        planes.push_back({nullptr, padded(w), h});
        // Each chroma sample pair covers two by two pixels, and odd sizes round up: a 5 by 5
        // picture has 6 chroma bytes per row before padding and 3 rows.
        planes.push_back({nullptr, padded(2 * ((w + 1) / 2)), (h + 1) / 2});
    }
    totalBytes = 0;
    for (const auto& plane : planes) totalBytes += plane.bytesPerRow * plane.rows;
    return planes;
}

ToviPixelBuffer::ToviPixelBuffer(ToviPixelFormat format, int width, int height, std::vector<Plane> planes,
                                 std::shared_ptr<const void> owner, std::optional<std::uint32_t> surfaceID)
    : format_(format), width_(width), height_(height), planes_(std::move(planes)), owner_(std::move(owner)),
      surfaceID_(surfaceID) {}

std::shared_ptr<ToviPixelBuffer> ToviPixelBuffer::make(ToviPixelFormat format, int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    std::size_t total = 0;
    auto planes = planeLayout(format, width, height, total);
    // aligned_alloc wants a size that is a multiple of the alignment, which holds because each row
    // is padded to it.
    std::shared_ptr<std::uint8_t> memory(static_cast<std::uint8_t*>(std::aligned_alloc(rowAlignment, total)),
                                         [](std::uint8_t* bytes) { std::free(bytes); });
    if (!memory) return nullptr;
    std::memset(memory.get(), 0, total);
    std::uint8_t* at = memory.get();
    for (auto& plane : planes) {
        plane.data = at;
        at += plane.bytesPerRow * plane.rows;
    }
    // The buffer's owner keeps the deleter given above, so the block is freed with its last
    // holder.
    return std::make_shared<ToviPixelBuffer>(format, width, height, std::move(planes), std::move(memory),
                                             std::nullopt);
}

std::shared_ptr<ToviPixelBuffer> ToviPixelBuffer::wrap(ToviPixelFormat format, int width, int height,
                                                       std::vector<Plane> planes, std::shared_ptr<const void> owner) {
    if (width < 1 || height < 1) return nullptr;
    return std::make_shared<ToviPixelBuffer>(format, width, height, std::move(planes), std::move(owner),
                                             std::nullopt);
}

} // namespace tovi
