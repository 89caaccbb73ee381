#include "video/ToviMotionDisplay.h"

namespace tovi {

namespace {

// The plane converter's bounds: even sizes, at most 8192 wide, 2730 tall and 9,437,184 pixels.
bool planesFit(int width, int height) {
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 && width <= 8192 && height <= 2730 &&
           static_cast<long long>(width) * height <= 9'437'184;
}

} // namespace

std::unique_ptr<ToviMotionDisplay> ToviMotionDisplay::make(std::unique_ptr<VideoDecoder> decoder) {
    if (!decoder)
        return nullptr;
    const int width = decoder->description().width;
    const int codedHeight = decoder->description().height;
    if (codedHeight % 3 != 0 || !planesFit(width, codedHeight / 3))
        return nullptr;
    std::unique_ptr<ToviMotionDisplay> display(new ToviMotionDisplay);
    display->decoder_ = std::move(decoder);
    display->width_ = width;
    display->height_ = codedHeight / 3;
    return display;
}

ToviMotionDisplay::Output ToviMotionDisplay::restore(const AVPacket& packet) {
    auto result = decoder_->decode(packet);
    switch (result.outcome) {
    case VideoDecoder::Outcome::failed:
        return Failed{result.error};
    case VideoDecoder::Outcome::nothing:
        return Nothing{};
    case VideoDecoder::Outcome::picture:
        break;
    }
    auto picture = VideoPicture::motion(std::move(result.frame), width_, height_);
    if (!picture)
        return Failed{}; // another pixel format or size than the description promised
    return Picture{std::move(picture)};
}

} // namespace tovi
