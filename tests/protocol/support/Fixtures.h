#pragma once

// Reads a file of tests/protocol/fixtures as bytes; empty when it is missing.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "tovi/core/Bytes.h"

namespace tovi::fixtures {

inline Bytes read(std::string_view name) {
    const auto path = std::filesystem::path(TOVI_SOURCE_DIR) / "tests/protocol/fixtures" / name;
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace tovi::fixtures
