#pragma once

// Files for the transfer benchmarks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tovi::bench {

// Writes `size` bytes that neither compress nor dedupe (xorshift), synced to disk.
inline void writeIncompressibleFile(const std::filesystem::path& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    std::vector<std::uint8_t> block(1 << 20);
    std::uint64_t state = 88172645463325252ull;
    for (std::int64_t written = 0; written < size; written += static_cast<std::int64_t>(block.size())) {
        for (auto& byte : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<std::uint8_t>(state);
        }
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
    }
    ::fsync(fd);
    ::close(fd);
}

} // namespace tovi::bench
