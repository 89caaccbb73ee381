#pragma once

#include <string_view>

// The fixed ASCII strings that make proofs, code keys and recognition tags this program's own.
// Both ends use exactly these bytes; changing one breaks pairing with every existing host.
namespace tovi::PairingLabels {

inline constexpr std::string_view deviceProof = "velnor-tovi-device1"; // 19 bytes
inline constexpr std::string_view macProof = "velnor-tovi-mac1";       // 16 bytes
inline constexpr std::string_view codeSaltPrefix = "velnor-code1";     // 12 bytes
inline constexpr std::string_view recognitionTag = "velnor-tag1";      // 11 bytes

static_assert(deviceProof.size() == 19 && macProof.size() == 16 && codeSaltPrefix.size() == 12 &&
              recognitionTag.size() == 11);

} // namespace tovi::PairingLabels
