/*
 * Turns raw pixels into PNG or JPEG bytes through libavcodec, and draws an arrow picture to go
 * with them. The public functions check that the buffers match the picture size, then give
 * encodeOne() a callback that copies the rows into its frame. A failed check or codec step gives
 * empty bytes, so callers must test for that.
 */
#include "testhost/ImageEncoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace tovi::testhost::ImageEncoder {
namespace {

// One deleter serves all three types. The libav functions take the address of a pointer and clear
// it, which here touches only the local copy.
struct Freer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Encodes one picture with `codec`; `fill` copies the planes into the frame.
template <typename Fill>
Bytes encodeOne(AVCodecID id, AVPixelFormat format, int width, int height, Fill&& fill) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec || width < 1 || height < 1) return {};
    std::unique_ptr<AVCodecContext, Freer> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, Freer> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, Freer> packet(av_packet_alloc());
    if (!context || !frame || !packet) return {};
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    // Video encoders refuse to open without a time base; for a single picture its value has no
    // effect on the pixels.
    context->time_base = {1, 1};
    context->color_range = AVCOL_RANGE_JPEG;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return {};
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
    // The frame has plane pointers and line sizes only after av_frame_get_buffer(), so the
    // callback cannot run earlier.
    fill(*frame);
    // The null frame marks the end of input, so an encoder that holds pictures back gives up its
    // packet now.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0) return {};
    if (avcodec_receive_packet(context.get(), packet.get()) < 0) return {};
    return Bytes(packet->data, packet->data + packet->size);
}

} // namespace

Bytes png(int width, int height, ByteView rgba) {
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4) return {};
    return encodeOne(AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, width, height, [&](AVFrame& f) {
        for (int row = 0; row < height; ++row) {
            // A frame line may be padded beyond the picture's width, so rows are copied one at a
            // time, each to its own multiple of linesize.
            std::memcpy(f.data[0] + static_cast<std::ptrdiff_t>(row) * f.linesize[0],
                        rgba.data() + static_cast<std::size_t>(row) * width * 4, static_cast<std::size_t>(width) * 4);
        }
    });
}

Bytes jpeg420(int width, int height, ByteView y, ByteView u, ByteView v) {
    const auto area = static_cast<std::size_t>(width) * height;
    // Each chroma sample covers two by two pixels, so both sides must be even: a 4 by 2 picture
    // needs 8 bytes of y and 2 each of u and v.
    if (width % 2 || height % 2 || y.size() != area || u.size() != area / 4 || v.size() != area / 4) return {};
    return encodeOne(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, width, height, [&](AVFrame& f) {
        const ByteView planes[3] = {y, u, v};
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane ? width / 2 : width;
            const int h = plane ? height / 2 : height;
            for (int row = 0; row < h; ++row)
                std::memcpy(f.data[plane] + static_cast<std::ptrdiff_t>(row) * f.linesize[plane],
                            planes[plane].data() + static_cast<std::size_t>(row) * w, static_cast<std::size_t>(w));
        }
    });
}

// Row 0, column 0 and everything outside the shape keep alpha 0 and stay transparent; the shape is
// black with a white left and slanted edge.
Bytes arrowPng(int size) {
    Bytes pixels(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 1; y < size; ++y) {
        for (int x = 1; x <= y && x < size; ++x) {
            // For size 12 the notch starts below row 8. Row 9 keeps x from 1 to 6 and loses 7 to
            // 9, while row 8 is still drawn in full.
            if (x > y * 2 / 3 && y > size * 2 / 3) continue; // the tail's notch
            auto* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            const bool edge = x == 1 || x == y;
            p[0] = p[1] = p[2] = edge ? 255 : 0;
            p[3] = 255;
        }
    }
    return png(size, size, pixels);
}

} // namespace tovi::testhost::ImageEncoder
