#pragma once

// The host's picture pipeline for one session: the synthetic desktop, rendered and encoded on
// demand. A new encoder (after a change of size, rate or bit rate) and a requested key frame both
// come out with fresh parameter sets in front of an IDR picture. With a recording it plays that
// instead, picture after picture and round again from its first, whatever the settings say: a
// requested key frame is the recording's next one, with the sets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "testhost/HevcEncoder.h"
#include "testhost/SyntheticDesktop.h"
#include "tovi/host/media/RecordedStream.h"

namespace tovi::testhost {

class VideoSource {
public:
    VideoSource() = default;
    // Plays `recording` (parameter sets and at least one picture, the first a key frame).
    explicit VideoSource(std::shared_ptr<const RecordedStream> recording) : recording_(std::move(recording)) {}

    struct Output {
        std::optional<ParameterSets> sets; // send before the picture when present
        std::optional<EncodedPicture> picture;
    };

    // Takes effect with the next picture; false (with the reason) when no encoder opens, in which
    // case the previous settings stay.
    bool configure(const EncoderSettings& settings, std::string& error);
    const std::optional<EncoderSettings>& settings() const { return settings_; }

    // The next key frame comes with the parameter sets again.
    void requestKeyframe() { keyframeWanted_ = true; }

    // Renders and encodes one picture at `wallClock` (seconds since 1970) for source `tint`.
    Output next(double wallClock, std::uint32_t tint);

    std::uint64_t framesEncoded() const { return frameNumber_; }

private:
    SyntheticDesktop desktop_;
    std::unique_ptr<HevcEncoder> encoder_;
    std::optional<EncoderSettings> settings_;
    bool setsWanted_ = false;
    bool keyframeWanted_ = false;
    std::uint64_t frameNumber_ = 0;
    std::shared_ptr<const RecordedStream> recording_;
    std::size_t nextRecorded_ = 0;
};

} // namespace tovi::testhost
