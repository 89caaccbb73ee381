#pragma once

// The host's colour-frame deltas: only the slices that changed against the base (the layout is
// in ToviColorFrame.h; the device rebuilds with `ToviColorFrame::applying`).

#include <optional>

#include "tovi/color/ToviColorFrame.h"
#include "tovi/core/Bytes.h"

namespace tovi::ToviColorDelta {

// The delta that rebuilds `frame` from `base`, or nothing when either frame has no layout, the
// slice counts differ, or the delta would not save at least an eighth. One memcmp per same-size slice.
std::optional<Bytes> make(const ToviColorFrame& frame, const ToviColorFrame& base);

} // namespace tovi::ToviColorDelta
