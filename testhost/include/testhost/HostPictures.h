#pragma once

// The stand-in Mac's window thumbnails (JPEG) and app icons (PNG): small drawn pictures, one
// colour per window or app, so a client has real images to decode and show.

#include <cstdint>
#include <string>

#include "tovi/core/Bytes.h"

namespace tovi::testhost::HostPictures {

// A 192 × 120 drawn window in the colour of its id; empty if the encoder is missing.
Bytes thumbnail(std::uint32_t windowID);
// A 64 × 64 icon in a colour taken from the bundle identifier.
Bytes icon(const std::string& bundleID);

} // namespace tovi::testhost::HostPictures
