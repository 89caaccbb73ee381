/*
 * Supplies one HEVC picture per call, either replayed in a loop from a recording or rendered by
 * the desktop and encoded on the spot. A recording takes precedence; without one, configure must
 * have opened an encoder before next yields a picture. Wishes for a keyframe or parameter sets are
 * kept as flags until a picture meets them.
 */
#include "testhost/VideoSource.h"

namespace tovi::testhost {

bool VideoSource::configure(const EncoderSettings& settings, std::string& error) {
    if (recording_) {
        settings_ = settings; // only the rate counts: the pictures are the recording's
        return true;
    }
    if (encoder_ && settings_ == settings) return true;
    auto encoder = HevcEncoder::open(settings, error);
    if (!encoder) return false;
    // Replaced only after a successful open, so a failed change leaves the old encoder and
    // settings in use.
    encoder_ = std::move(encoder);
    settings_ = settings;
    setsWanted_ = true;
    return true;
}

VideoSource::Output VideoSource::next(double wallClock, std::uint32_t tint) {
    Output out;
    if (recording_) {
        const auto& pictures = recording_->pictures;
        if (pictures.empty()) return out;
        if (keyframeWanted_) {
            // With keyframes at 0 and 3 of five pictures, position 1 moves on to 3, while position
            // 4 finds none and returns to 0.
            std::size_t at = nextRecorded_ % pictures.size();
            while (at < pictures.size() && !pictures[at].keyframe) ++at;
            nextRecorded_ = at < pictures.size() ? at : 0;
        }
        const auto& unit = pictures[nextRecorded_ % pictures.size()];
        nextRecorded_ = (nextRecorded_ + 1) % pictures.size();
        ++frameNumber_;
        out.picture = EncodedPicture{unit.data, unit.keyframe};
        if (frameNumber_ == 1 || keyframeWanted_) out.sets = recording_->sets;
        keyframeWanted_ = false;
        return out;
    }
    if (!encoder_) return out;
    const auto& s = encoder_->settings();
    const auto& picture = desktop_.render(s.width, s.height, wallClock, frameNumber_++, tint);
    const bool key = setsWanted_ || keyframeWanted_;
    out.picture = encoder_->encode(picture, key);
    // The flags stay set when no picture comes out, so the next call asks for a keyframe again.
    if (!out.picture) return out;
    if (key) {
        // The sets of a fresh encoder are known once its first picture is out.
        out.sets = encoder_->parameterSets();
        setsWanted_ = false;
        keyframeWanted_ = false;
    }
    return out;
}

} // namespace tovi::testhost
