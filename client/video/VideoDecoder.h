#pragma once

#include <memory>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"
#include "video/FrameBufferPool.h"
#include "video/VideoColor.h"
#include "video/VideoPicture.h"

struct AVCodecContext;
struct AVPacket;

namespace tovi {

struct PacketDeleter {
    void operator()(AVPacket* packet) const;
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// One compressed picture in a padded buffer of its own, as the decoder wants it (the one copy).
PacketPtr makePacket(ByteView data);

// A libavcodec decoder for one installed description: HEVC from parameter sets, or ProRes 4444
// of one size. Slice threading with low delay, never frame threading, so a picture comes out of
// the call that fed it.
class VideoDecoder {
public:
    struct Description {
        int width = 0;
        int height = 0;
        VideoColor color;
    };
    enum class Outcome { picture, nothing, failed };
    struct Result {
        Outcome outcome = Outcome::nothing;
        FramePtr frame;
        int error = 0; // the libavcodec status of a failure
    };

    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Slice threads for a picture of this size, as measured best: one per 1920 x 1080 pixels
    // (4:4:4 counting twice), at least 1, at most 8 and at most half the machine's cores.
    static int threadsFor(int width, int height, unsigned cores, bool fullChroma = false);

    // Nothing when the sets make no decoder or describe no picture size; `status` then holds the
    // libavcodec status (a negative number). `threads` 0 or less picks them with `threadsFor`.
    static std::unique_ptr<VideoDecoder> hevc(const ParameterSets& sets, int threads, int& status);
    static std::unique_ptr<VideoDecoder> proRes(int width, int height, int threads);

    // Decodes one access unit; the newest picture it yields, if any.
    Result decode(const AVPacket& packet);
    // Drops references and pending output after a failure.
    void flush();

    const Description& description() const { return description_; }
    int buffersMade() const { return buffers_.buffersMade(); }
    bool isProRes() const { return proRes_; }

private:
    VideoDecoder() = default;
    static std::unique_ptr<VideoDecoder> open(int codecId, unsigned codecTag, const Bytes& extradata, int width,
                                              int height, int threads, int& status);

    FrameBufferPool buffers_; // outlives the context, which calls into it
    AVCodecContext* context_ = nullptr;
    Description description_;
    bool proRes_ = false;
};

std::string avErrorText(int error);

} // namespace tovi
