#pragma once

// What a pasted picture becomes on its way to the Mac: a PNG or JPEG file within the send limit
// goes as it is; anything else is redrawn, its longer side at most 2,048 pixels and each side at
// least one pixel, and sent as JPEG at the first of three qualities that fits. Any thread.

#include <cstddef>
#include <optional>

#include <QSize>

#include "tovi/core/Bytes.h"

namespace tovi::ClipboardPicture {

inline constexpr int longestSide = 2048; // pixels
inline constexpr double qualities[] = {0.85, 0.68, 0.5};

enum class Outcome { payload, tooBig, undecodable };

struct Result {
    Outcome outcome = Outcome::undecodable;
    Bytes payload; // a clipboard-image payload (format byte and file) for Outcome::payload
};

// The size a picture of `size` pixels is redrawn at.
QSize redrawSize(QSize size);
Result payloadFor(ByteView bytes, std::size_t maxBytes);

} // namespace tovi::ClipboardPicture
