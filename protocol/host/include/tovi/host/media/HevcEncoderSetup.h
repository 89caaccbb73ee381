#pragma once

// The one libx265 set-up through libavcodec for live streams: ultrafast, zero latency, no
// B-frames. The reference host's encoder and the video benchmarks' stream maker open theirs here.

#include <cstdint>
#include <memory>
#include <string>

struct AVCodecContext;

namespace tovi::HevcEncoderSetup {

struct ContextDeleter {
    void operator()(AVCodecContext* context) const;
};
using Context = std::unique_ptr<AVCodecContext, ContextDeleter>;

struct Settings {
    int width = 1280;
    int height = 720;
    int pixelFormat = 0; // AVPixelFormat of the pictures put in
    int fps = 30;        // also the time base: one tick per picture
    std::int64_t bitrate = 8'000'000;
    int gopSize = 300;
    bool globalHeader = false; // parameter sets in the context's extradata instead of in the stream
    bool forcedIDR = false;    // a picture marked I becomes an IDR picture
    std::string x265Params;    // extra "key=value:…" options
};

// The opened context; nothing (and `error` says why) without libx265 or when it refuses the settings.
Context open(const Settings& settings, std::string& error);

} // namespace tovi::HevcEncoderSetup
