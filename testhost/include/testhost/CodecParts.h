#pragma once

// A libavcodec context with the one frame and packet it works through, freed together. The
// reference host's coders and the tests' decoder each hold one.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace tovi::testhost {

struct CodecParts {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    CodecParts() = default;
    CodecParts(const CodecParts&) = delete;
    CodecParts& operator=(const CodecParts&) = delete;
    ~CodecParts() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

} // namespace tovi::testhost
