#pragma once

// Live HEVC encoding with libx265 through libavcodec, tuned for a stream: zero latency, no
// B-frames, one access unit out for every picture in. Pictures leave as NAL units behind 4-byte
// lengths; VPS, SPS and PPS leave separately as `ParameterSets`.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "testhost/Picture.h"
#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"

namespace tovi::testhost {

// What kind of stream: plain 8-bit 4:2:0 (Main), 10-bit 4:2:0 HDR (Main10, BT.2020 with the PQ or
// the HLG transfer) or 8-bit 4:4:4 for the motion mode.
enum class StreamProfile { main, main10PQ, main10HLG, main444 };

struct EncoderSettings {
    int width = 1280; // even
    int height = 720; // even
    int fps = 30;
    std::int64_t bitrate = 8'000'000; // bits per second
    StreamProfile profile = StreamProfile::main;

    bool operator==(const EncoderSettings&) const = default;
};

struct EncodedPicture {
    Bytes payload;           // one access unit, length-prefixed NAL units, no parameter sets
    bool isKeyframe = false; // the unit starts a decodable sequence (an IRAP picture)
};

class HevcEncoder {
public:
    // Nothing (and `error` says why) when libavcodec has no libx265 or refuses the settings.
    static std::unique_ptr<HevcEncoder> open(const EncoderSettings& settings, std::string& error);
    ~HevcEncoder();
    HevcEncoder(const HevcEncoder&) = delete;
    HevcEncoder& operator=(const HevcEncoder&) = delete;

    const EncoderSettings& settings() const { return settings_; }
    // VPS, SPS and PPS in decoder order, header length 4.
    const ParameterSets& parameterSets() const { return parameterSets_; }

    // Encodes one picture of the encoder's size; `forceKeyframe` makes it an IDR picture.
    // Nothing when the encoder fails or holds the picture back.
    std::optional<EncodedPicture> encode(const Picture& picture, bool forceKeyframe);

private:
    struct Codec;
    explicit HevcEncoder(const EncoderSettings& settings);

    EncoderSettings settings_;
    ParameterSets parameterSets_;
    std::unique_ptr<Codec> codec_;
    std::int64_t nextPts_ = 0;
};

} // namespace tovi::testhost
