#include "testhost/VideoSource.h"

namespace tovi::testhost {

bool VideoSource::configure(const EncoderSettings& settings, std::string& error) {
    if (encoder_ && settings_ == settings) return true;
    auto encoder = HevcEncoder::open(settings, error);
    if (!encoder) return false;
    encoder_ = std::move(encoder);
    settings_ = settings;
    setsWanted_ = true;
    return true;
}

VideoSource::Output VideoSource::next(double wallClock, std::uint32_t tint) {
    Output out;
    if (!encoder_) return out;
    const auto& s = encoder_->settings();
    const auto& picture = desktop_.render(s.width, s.height, wallClock, frameNumber_++, tint);
    const bool key = setsWanted_ || keyframeWanted_;
    out.picture = encoder_->encode(picture, key);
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
