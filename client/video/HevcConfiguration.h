#pragma once

#include <optional>

#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"

namespace tovi {

// The HEVC decoder configuration record (hvcC) for a stream's parameter sets: one array per set,
// in the host's order, and the announced NAL length size, so the decoder splits every picture by
// its length prefixes. Profile, tier, level, chroma format, bit depths and temporal layers come
// from the first sequence parameter set (neutral 4:2:0 8-bit values when it cannot be read).
// Nothing when the length size is not 1...4 or there are no sets.
std::optional<Bytes> hevcConfigurationRecord(const ParameterSets& sets);

} // namespace tovi
