#pragma once

#include <optional>
#include <utility>

#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"

namespace tovi {

// The HEVC decoder configuration record (hvcC) for a stream's parameter sets: one array per set,
// in the host's order, and the announced NAL length size, so the decoder splits every picture by
// its length prefixes. Profile, tier, level, chroma format, bit depths and temporal layers come
// from the first sequence parameter set (neutral 4:2:0 8-bit values when it cannot be read).
// Nothing when the length size is not 1...4 or there are no sets.
std::optional<Bytes> hevcConfigurationRecord(const ParameterSets& sets);

// The picture size the first sequence parameter set announces (less its conformance window);
// nothing when there is none or it cannot be read.
std::optional<std::pair<int, int>> hevcPictureSize(const ParameterSets& sets);

} // namespace tovi
