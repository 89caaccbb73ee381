#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovi::ToviFileBrowserLimits {

// The most file bytes one chunk message carries (262,144 characters of Base64).
inline constexpr std::size_t maxChunkBytes = 196'608;
// The largest file one transfer moves; a file of exactly this size is allowed.
inline constexpr std::uint64_t maxTransferBytes = 524'288'000;
// The most entries one listing carries.
inline constexpr std::size_t maxEntriesPerListing = 500;

struct Chunk {
    std::uint64_t offset = 0;
    std::size_t length = 0;
    bool operator==(const Chunk&) const = default;
};

// The pieces an upload of `totalBytes` is sent in: consecutive, each of at most `maxChunkBytes`,
// only the last shorter; none for an empty file. Nothing when the file is too large to send.
std::optional<std::vector<Chunk>> uploadChunks(std::uint64_t totalBytes);

} // namespace tovi::ToviFileBrowserLimits
