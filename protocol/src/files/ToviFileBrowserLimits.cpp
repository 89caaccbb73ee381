/*
 * Splits an upload into consecutive chunks, refusing totals above the transfer limit.
 */
#include "tovi/files/ToviFileBrowserLimits.h"

#include <algorithm>

namespace tovi::ToviFileBrowserLimits {

std::optional<std::vector<Chunk>> uploadChunks(std::uint64_t totalBytes) {
    if (totalBytes > maxTransferBytes) return std::nullopt;
    std::vector<Chunk> chunks;
    // Rounds up: 10 bytes in chunks of 4 would reserve 13 / 4 = 3, with lengths 4, 4 and 2.
    chunks.reserve(static_cast<std::size_t>((totalBytes + maxChunkBytes - 1) / maxChunkBytes));
    for (std::uint64_t offset = 0; offset < totalBytes; offset += maxChunkBytes) {
        const auto length = std::min<std::uint64_t>(maxChunkBytes, totalBytes - offset);
        chunks.push_back({offset, static_cast<std::size_t>(length)});
    }
    return chunks;
}

} // namespace tovi::ToviFileBrowserLimits
