/*
 * Wraps a decoder whose frames are three times as high as the picture they carry. make checks the
 * size and creates one plane converter, and restore decodes a packet and hands that converter to
 * the resulting picture for later unpacking.
 */
#include "video/ToviMotionDisplay.h"

#include "tovi/color/ToviColorPlanes.h"

namespace tovi {

std::unique_ptr<ToviMotionDisplay> ToviMotionDisplay::make(std::unique_ptr<VideoDecoder> decoder) {
    if (!decoder)
        return nullptr;
    const int width = decoder->description().width;
    const int codedHeight = decoder->description().height;
    // A coded height of 3240 gives pictures 1080 rows high; 3241 cannot be split into three equal
    // planes.
    if (codedHeight % 3 != 0)
        return nullptr;
    std::shared_ptr<ToviColorPlanes> planes = ToviColorPlanes::make(width, codedHeight / 3, false);
    if (!planes)
        return nullptr;
    std::unique_ptr<ToviMotionDisplay> display(new ToviMotionDisplay);
    display->planes_ = std::move(planes);
    display->decoder_ = std::move(decoder);
    display->width_ = width;
    display->height_ = codedHeight / 3;
    return display;
}

ToviMotionDisplay::Output ToviMotionDisplay::restore(const AVPacket& packet) {
    auto result = decoder_->decode(packet);
    switch (result.outcome) {
    case VideoDecoder::Outcome::failed:
        // Only this failure carries the decoder's error code; a frame rejected below reports 0.
        return Failed{result.error};
    case VideoDecoder::Outcome::nothing:
        return Nothing{};
    case VideoDecoder::Outcome::picture:
        break;
    }
    auto picture = VideoPicture::motion(std::move(result.frame), width_, height_, planes_);
    if (!picture)
        return Failed{}; // another pixel format or size than the description promised
    return Picture{std::move(picture)};
}

} // namespace tovi
