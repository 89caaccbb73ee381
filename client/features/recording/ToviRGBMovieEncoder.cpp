/*
 * Turns one RGB picture at a time into one ProRes packet: swscale converts it to 10-bit 4:4:4
 * Y'CbCr, then libavcodec compresses it within the same call. make opens the codec for a fixed
 * size and allocates the frame and packet that each encode reuses, so calls on one encoder must
 * not overlap. An encoder cannot change size; another size needs another one.
 */
#include "ToviRGBMovieEncoder.h"

#include <algorithm>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace tovi {

// Owns the FFmpeg objects as raw pointers. FFmpeg's free functions accept null, so a half-built
// Codec is released correctly when make gives up midway.
struct ToviRGBMovieEncoder::Codec {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale[2] = {}; // per source layout, made at first use
    // Counts pictures rather than time, which gives the encoder rising timestamps; the movie's
    // times are passed to the writer separately.
    std::int64_t pts = 0;

    ~Codec() {
        for (auto* s : scale) sws_freeContext(s);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

// Defined here because the unique pointer needs the complete Codec to delete it.
ToviRGBMovieEncoder::~ToviRGBMovieEncoder() = default;

std::unique_ptr<ToviRGBMovieEncoder> ToviRGBMovieEncoder::make(int width, int height, std::string* error) {
    auto fail = [error](const char* text) -> std::unique_ptr<ToviRGBMovieEncoder> {
        if (error) *error = text;
        return nullptr;
    };
    // ProRes works on 2-pixel wide chroma blocks even at 4:4:4; odd or absurd sizes are refused.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || (width & 1))
        return fail("unsupported picture size for ProRes");
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    if (!codec) return fail("libavcodec has no ProRes encoder");
    // The constructor is private, which rules out make_unique. A failure further down destroys
    // this object and whatever it has allocated.
    std::unique_ptr<ToviRGBMovieEncoder> encoder(new ToviRGBMovieEncoder);
    encoder->width_ = width;
    encoder->height_ = height;
    encoder->codec_ = std::make_unique<Codec>();
    auto& c = *encoder->codec_;
    c.context = avcodec_alloc_context3(codec);
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.context || !c.frame || !c.packet) return fail("out of memory");
    c.context->width = width;
    c.context->height = height;
    c.context->pix_fmt = AV_PIX_FMT_YUV444P10LE;
    c.context->time_base = AVRational{1, 60000};
    c.context->color_primaries = AVCOL_PRI_BT709;
    c.context->color_trc = AVCOL_TRC_IEC61966_2_1;
    c.context->colorspace = AVCOL_SPC_BT709;
    // Video range, which must agree with the destination range given to swscale in encode, or
    // players would show wrong black and white levels.
    c.context->color_range = AVCOL_RANGE_MPEG;
    // Slices in parallel: each picture still leaves before the next one comes in.
    c.context->thread_type = FF_THREAD_SLICE;
    // hardware_concurrency may return 0 when it is unknown, which becomes one thread; 16 cores
    // give 8.
    c.context->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // The private options have to be set before avcodec_open2, which reads them.
    av_opt_set(c.context->priv_data, "profile", "4444", 0);
    av_opt_set(c.context->priv_data, "vendor", "tovi", 0);
    if (avcodec_open2(c.context, codec, nullptr) < 0) return fail("the ProRes encoder cannot be opened");
    // av_frame_get_buffer derives the buffer sizes from these three fields, so they come first.
    c.frame->format = AV_PIX_FMT_YUV444P10LE;
    c.frame->width = width;
    c.frame->height = height;
    if (av_frame_get_buffer(c.frame, 0) < 0) return fail("out of memory");
    return encoder;
}

std::optional<Bytes> ToviRGBMovieEncoder::encode(const RGBPicture& picture) {
    auto& c = *codec_;
    if (picture.width != width_ || picture.height != height_ || !picture.planes[0]) return std::nullopt;
    const bool planar = picture.layout == RGBPicture::Layout::gbrPlanes;
    if (planar && (!picture.planes[1] || !picture.planes[2])) return std::nullopt;
    // A reference to the slot, so the context made below is kept for the next picture of the same
    // layout.
    auto*& scale = c.scale[planar ? 0 : 1];
    if (!scale) {
        // Both sides have the same size and full chroma, so nothing is resampled and point
        // sampling suffices. The target has no alpha plane, so the fourth byte of BGRA is dropped.
        scale = sws_getContext(width_, height_, planar ? AV_PIX_FMT_GBRP : AV_PIX_FMT_BGRA, width_, height_,
                               AV_PIX_FMT_YUV444P10LE, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scale) return std::nullopt;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB in, video-range BT.709 Y'CbCr out.
        sws_setColorspaceDetails(scale, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    // The codec may still hold a reference to the last picture's buffer; in that case the frame
    // gets a new one instead of being overwritten under it.
    if (av_frame_make_writable(c.frame) < 0) return std::nullopt;
    // FFmpeg's planar RGB order is G, B, R.
    const std::uint8_t* source[4] = {picture.planes[0], planar ? picture.planes[2] : nullptr,
                                     planar ? picture.planes[1] : nullptr, nullptr};
    // Same swap as for the planes: entry 1 takes the blue stride from index 2 and entry 2 the red
    // one from index 1.
    const int strides[4] = {picture.strides[0], planar ? picture.strides[2] : 0, planar ? picture.strides[1] : 0, 0};
    if (sws_scale(scale, source, strides, 0, height_, c.frame->data, c.frame->linesize) != height_)
        return std::nullopt;
    c.frame->pts = c.pts++;
    if (avcodec_send_frame(c.context, c.frame) < 0) return std::nullopt;
    // One frame in must yield one packet at once; an encoder asking for more input counts as a
    // failure here.
    if (avcodec_receive_packet(c.context, c.packet) < 0) return std::nullopt;
    // Copied before the unref, which may free the packet's data.
    Bytes out(c.packet->data, c.packet->data + c.packet->size);
    av_packet_unref(c.packet);
    return out;
}

} // namespace tovi
