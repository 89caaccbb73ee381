#pragma once

// What an encoded picture's own structure declares, checked before any decoder sees it: a PNG's
// chunks and a JPEG's segments must each fit in the bytes that are left, and a PNG's ancillary
// chunks stay small. Decoders allocate what a chunk declares before reading it, so a few hundred
// bytes could otherwise ask for gigabytes. Pure functions of their input; no Qt; any thread.

#include <cstddef>
#include <optional>
#include <utility>

#include "tovi/core/Bytes.h"

namespace tovi::PictureStructure {

enum class Format { png, jpeg };

// Largest ancillary PNG chunk (text, profiles, private data) a picture may carry.
inline constexpr std::size_t ancillaryLimit = 64 * 1024;

// The format by signature; nothing for any other bytes.
std::optional<Format> formatOf(ByteView bytes);

// The PNG to hand a decoder: the same chunks without the text ones (tEXt, zTXt, iTXt), which
// nothing here shows and whose compressed forms inflate without bound. Nothing when a chunk
// declares more than the bytes hold, an ancillary chunk is past the limit, or IHDR is not first.
std::optional<Bytes> checkedPng(ByteView bytes);

// True when every JPEG segment fits in the bytes that are left (entropy-coded data may end early).
bool jpegHolds(ByteView bytes);

// The picture's size as its header declares it (PNG IHDR, JPEG start of frame); nothing when
// the header cannot be read.
std::optional<std::pair<std::uint32_t, std::uint32_t>> declaredSize(ByteView bytes);

// The bytes a decoder may be given: PNGs through `checkedPng`, JPEGs when they hold; nothing
// for another format or a structure that declares more than it holds.
std::optional<Bytes> decodable(ByteView bytes);

} // namespace tovi::PictureStructure
