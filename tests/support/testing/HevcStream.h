#pragma once

// Splits an Annex B HEVC stream (as the encoders write it) into the form the host sends:
// parameter sets apart, and one access unit per picture with 4-byte NAL length prefixes (the
// host half's `RecordedStream`, which the reference host plays from a file).

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/host/media/RecordedStream.h"

namespace tovi::testing {

using AccessUnit = RecordedStream::AccessUnit;
using HevcStream = RecordedStream;

inline HevcStream splitHevc(ByteView stream) { return RecordedStream::split(stream); }

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tovi::testing
