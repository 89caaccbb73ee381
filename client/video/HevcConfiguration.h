#pragma once

#include <optional>

#include "tovi/Bytes.h"
#include "tovi/ParameterSets.h"

namespace tovi {

// The HEVC decoder configuration record (hvcC) for a stream's parameter sets: one array per set,
// in the host's order, and the announced NAL length size, so the decoder splits every picture by
// its length prefixes. General profile, tier and level come from the first sequence parameter
// set; the rest of the header carries neutral values. Nothing when the length size is not 1...4
// or there are no sets.
std::optional<Bytes> hevcConfigurationRecord(const ParameterSets& sets);

} // namespace tovi
