/*
 * Turns HEVC parameter sets into the decoder's configuration record, and reads the picture size
 * from them. Both entry points find the first sequence parameter set, strip its
 * emulation-prevention bytes and walk its fields bit by bit up to the bit depths. They differ on
 * failure: the size query returns nothing, while the record falls back to the defaults of
 * `SpsSummary`. The sets themselves are copied into the record unaltered, escapes included.
 */
#include "video/HevcConfiguration.h"

#include <algorithm>

#include "tovi/core/AnnexB.h"

namespace tovi {

namespace {

constexpr int spsType = AnnexB::sps;
using AnnexB::nalType;

// What the record's header repeats from the sequence parameter set.
struct SpsSummary {
    Bytes generalProfile = Bytes(12, 0); // profile space, tier, profile, compatibility, constraints, level
    int maxSubLayersMinus1 = 0;
    bool temporalIdNesting = true;
    int chromaFormat = 1;
    int bitDepthLumaMinus8 = 0;
    int bitDepthChromaMinus8 = 0;
    // Stays 0 when the announced size is implausible; the other fields may still be good.
    int width = 0; // shown: the coded size less the conformance window
    int height = 0;
};

// Reads bits of an RBSP (emulation-prevention bytes already removed); past the end reads zeros
// and marks the reader as overrun.
class BitReader {
public:
    explicit BitReader(const Bytes& bytes) : bytes_(bytes) {}
    // Most significant bit first. A count above 32 is fine for skipping: the early bits are
    // shifted out of the value, but the position still advances.
    std::uint32_t bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t byte = position_ / 8;
            int bit = 0;
            if (byte < bytes_.size())
                bit = (bytes_[byte] >> (7 - position_ % 8)) & 1;
            else
                overrun_ = true;
            value = (value << 1) | static_cast<std::uint32_t>(bit);
            ++position_;
        }
        return value;
    }
    // Counts zeros up to the first 1, then reads as many bits again: 00101 has two zeros, so it
    // gives 3 + 1 = 4. The overrun test ends the count at the end of the data, and a prefix of 32
    // zeros gives 0 because a shift by 32 would be undefined.
    std::uint32_t expGolomb() {
        int zeros = 0;
        while (bits(1) == 0 && zeros < 32 && !overrun_)
            ++zeros;
        return zeros >= 32 ? 0 : (1u << zeros) - 1 + bits(zeros);
    }
    bool overrun() const { return overrun_; }

private:
    // Not a copy: the bytes must outlive the reader.
    const Bytes& bytes_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};

Bytes rbsp(const Bytes& unit) {
    Bytes out;
    int zeros = 0;
    for (std::size_t i = 2; i < unit.size(); ++i) { // after the two-byte NAL header
        const std::uint8_t byte = unit[i];
        // 00 00 03 01 becomes 00 00 01. The count restarts after a dropped 3, so the next one is
        // dropped only after two new zeros.
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back(byte);
    }
    return out;
}

// Nothing when the set ends before the bit depths.
std::optional<SpsSummary> readSps(const Bytes& unit) {
    const Bytes data = rbsp(unit);
    BitReader r(data);
    SpsSummary s;
    r.bits(4); // sps_video_parameter_set_id
    s.maxSubLayersMinus1 = static_cast<int>(r.bits(3)); // 7 is invalid: it has no place in the record
    if (s.maxSubLayersMinus1 > 6)
        return std::nullopt;
    s.temporalIdNesting = r.bits(1) != 0;
    // 96 bits, kept as they are because the record stores them in the same layout.
    for (auto& byte : s.generalProfile)
        byte = static_cast<std::uint8_t>(r.bits(8));
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (int i = 0; i < s.maxSubLayersMinus1; ++i) {
        profilePresent[i] = r.bits(1) != 0;
        levelPresent[i] = r.bits(1) != 0;
    }
    // Flag pairs are padded to eight whenever there are sub-layers: with a value of 2, two pairs
    // are read above and six skipped here, 16 bits in all.
    if (s.maxSubLayersMinus1 > 0)
        for (int i = s.maxSubLayersMinus1; i < 8; ++i)
            r.bits(2);
    for (int i = 0; i < s.maxSubLayersMinus1; ++i) {
        // A sub-layer's profile takes 88 bits and its level 8, each present only when flagged.
        if (profilePresent[i])
            r.bits(88);
        if (levelPresent[i])
            r.bits(8);
    }
    r.expGolomb(); // sps_seq_parameter_set_id
    // Compared while unsigned: a huge code must not turn negative and pass the range checks.
    const std::uint32_t chromaFormat = r.expGolomb();
    if (chromaFormat > 3)
        return std::nullopt;
    s.chromaFormat = static_cast<int>(chromaFormat);
    if (s.chromaFormat == 3)
        r.bits(1); // separate_colour_plane_flag
    const std::uint32_t codedWidth = r.expGolomb();  // pic_width_in_luma_samples
    const std::uint32_t codedHeight = r.expGolomb(); // pic_height_in_luma_samples
    std::uint32_t window[4] = {}; // left, right, top, bottom, in chroma units
    if (r.bits(1))  // conformance_window_flag
        for (auto& offset : window)
            offset = r.expGolomb();
    // Window offsets count chroma samples, so subsampled directions count double: in 4:2:0, a
    // coded height of 1088 with a bottom offset of 4 shows 1088 - 2 * 4 = 1080 rows.
    const std::uint32_t unitX = s.chromaFormat == 1 || s.chromaFormat == 2 ? 2 : 1;
    const std::uint32_t unitY = s.chromaFormat == 1 ? 2 : 1;
    // In 64 bits, since the sum of two large offsets could wrap in 32 and pass the check below.
    const std::uint64_t cropX = std::uint64_t{unitX} * (std::uint64_t{window[0]} + window[1]);
    const std::uint64_t cropY = std::uint64_t{unitY} * (std::uint64_t{window[2]} + window[3]);
    if (codedWidth <= 16384 && codedHeight <= 16384 && cropX < codedWidth && cropY < codedHeight) {
        s.width = static_cast<int>(codedWidth - cropX);
        s.height = static_cast<int>(codedHeight - cropY);
    }
    const std::uint32_t bitDepthLumaMinus8 = r.expGolomb();
    const std::uint32_t bitDepthChromaMinus8 = r.expGolomb();
    // One overrun check serves all the reads above, as those past the end just give zeros. Depths
    // up to 7 fit the three bits the record has for each.
    if (r.overrun() || bitDepthLumaMinus8 > 7 || bitDepthChromaMinus8 > 7)
        return std::nullopt;
    s.bitDepthLumaMinus8 = static_cast<int>(bitDepthLumaMinus8);
    s.bitDepthChromaMinus8 = static_cast<int>(bitDepthChromaMinus8);
    return s;
}

// Points into `sets`, so it is valid only while they are unchanged.
const Bytes* findSps(const ParameterSets& sets) {
    const auto unit = std::find_if(sets.sets.begin(), sets.sets.end(), [](const Bytes& s) { return nalType(s) == spsType; });
    return unit == sets.sets.end() ? nullptr : &*unit;
}

} // namespace

std::optional<std::pair<int, int>> hevcPictureSize(const ParameterSets& sets) {
    const Bytes* unit = findSps(sets);
    if (!unit)
        return std::nullopt;
    const auto summary = readSps(*unit);
    if (!summary || summary->width <= 0 || summary->height <= 0)
        return std::nullopt;
    return std::pair{summary->width, summary->height};
}

std::optional<Bytes> hevcConfigurationRecord(const ParameterSets& sets) {
    // The record has two bits for the length size less one and one byte for the number of arrays.
    if (sets.nalUnitHeaderLength < 1 || sets.nalUnitHeaderLength > 4 || sets.sets.empty() || sets.sets.size() > 255)
        return std::nullopt;
    SpsSummary sps;
    // An unreadable set is not fatal here: the defaults stay in the header and the set is still
    // copied below.
    if (const Bytes* unit = findSps(sets)) {
        if (auto summary = readSps(*unit))
            sps = *summary;
    }
    Bytes record;
    record.push_back(1); // configurationVersion
    record.insert(record.end(), sps.generalProfile.begin(), sps.generalProfile.end());
    record.insert(record.end(), {0xf0, 0x00}); // min_spatial_segmentation_idc 0
    record.push_back(0xfc);                    // parallelismType unknown
    // Reserved bits are written as ones, with the value in the low bits: 4:2:0 gives 0xfc | 1 =
    // 0xfd.
    record.push_back(static_cast<std::uint8_t>(0xfc | sps.chromaFormat));
    record.push_back(static_cast<std::uint8_t>(0xf8 | sps.bitDepthLumaMinus8));
    record.push_back(static_cast<std::uint8_t>(0xf8 | sps.bitDepthChromaMinus8));
    record.insert(record.end(), {0x00, 0x00}); // avgFrameRate unknown
    // constantFrameRate 0, numTemporalLayers, temporalIdNested, lengthSizeMinusOne
    record.push_back(static_cast<std::uint8_t>(((sps.maxSubLayersMinus1 + 1) << 3) | (sps.temporalIdNesting ? 4 : 0) |
                                               (sets.nalUnitHeaderLength - 1)));
    record.push_back(static_cast<std::uint8_t>(sets.sets.size()));
    for (const Bytes& unit : sets.sets) {
        // Each unit's length is stored in two bytes.
        if (unit.size() > 0xffff)
            return std::nullopt;
        // The type shares its byte with the top flag: 33 gives 0xa1. A negative type becomes 0, as
        // its sign bits would otherwise fill the byte.
        record.push_back(static_cast<std::uint8_t>(0x80 | std::max(nalType(unit), 0))); // array_completeness
        // One unit in this array; sets of the same type are not grouped, which keeps their order.
        record.insert(record.end(), {0x00, 0x01});
        // High byte first: 300 is written as 0x01 0x2c.
        record.push_back(static_cast<std::uint8_t>(unit.size() >> 8));
        record.push_back(static_cast<std::uint8_t>(unit.size() & 0xff));
        record.insert(record.end(), unit.begin(), unit.end());
    }
    return record;
}

} // namespace tovi
