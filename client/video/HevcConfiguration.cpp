#include "video/HevcConfiguration.h"

#include <algorithm>

namespace tovi {

namespace {

constexpr int spsType = 33;

int nalType(const Bytes& unit) { return unit.empty() ? -1 : (unit[0] >> 1) & 0x3f; }

// The 12 bytes of general_profile_tier_level after the 2-byte NAL header and the first SPS byte,
// with emulation-prevention bytes removed; nothing when the set is too short.
std::optional<Bytes> generalProfile(const Bytes& sps) {
    Bytes out;
    int zeros = 0;
    for (std::size_t i = 2; i < sps.size() && out.size() < 13; ++i) {
        const std::uint8_t byte = sps[i];
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
    if (out.size() < 13)
        return std::nullopt;
    return Bytes(out.begin() + 1, out.end());
}

} // namespace

std::optional<Bytes> hevcConfigurationRecord(const ParameterSets& sets) {
    if (sets.nalUnitHeaderLength < 1 || sets.nalUnitHeaderLength > 4 || sets.sets.empty() || sets.sets.size() > 255)
        return std::nullopt;
    Bytes profile(12, 0);
    const auto sps = std::find_if(sets.sets.begin(), sets.sets.end(), [](const Bytes& s) { return nalType(s) == spsType; });
    if (sps != sets.sets.end()) {
        if (auto general = generalProfile(*sps))
            profile = *general;
    }
    Bytes record;
    record.push_back(1); // configurationVersion
    record.insert(record.end(), profile.begin(), profile.end());
    record.insert(record.end(), {0xf0, 0x00});                  // min_spatial_segmentation_idc 0
    record.push_back(0xfc);                                      // parallelismType unknown
    record.push_back(0xfd);                                      // chroma_format_idc 1
    record.push_back(0xf8);                                      // bit_depth_luma_minus8 0
    record.push_back(0xf8);                                      // bit_depth_chroma_minus8 0
    record.insert(record.end(), {0x00, 0x00});                   // avgFrameRate unknown
    record.push_back(static_cast<std::uint8_t>(0x0c | (sets.nalUnitHeaderLength - 1))); // one temporal layer, nested
    record.push_back(static_cast<std::uint8_t>(sets.sets.size()));
    for (const Bytes& unit : sets.sets) {
        if (unit.size() > 0xffff)
            return std::nullopt;
        record.push_back(static_cast<std::uint8_t>(0x80 | std::max(nalType(unit), 0))); // array_completeness
        record.insert(record.end(), {0x00, 0x01});
        record.push_back(static_cast<std::uint8_t>(unit.size() >> 8));
        record.push_back(static_cast<std::uint8_t>(unit.size() & 0xff));
        record.insert(record.end(), unit.begin(), unit.end());
    }
    return record;
}

} // namespace tovi
