/*
 * Fills a libx265 context from the settings and opens it. The context sits in its owning pointer
 * from allocation on, so a failed open frees it on return. Options must all be set before
 * avcodec_open2, because the encoder reads them while opening.
 */
#include "tovi/host/media/HevcEncoderSetup.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace tovi::HevcEncoderSetup {

void ContextDeleter::operator()(AVCodecContext* context) const {
    // FFmpeg takes the pointer's address and nulls it; here that is only the local copy.
    avcodec_free_context(&context);
}

Context open(const Settings& settings, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (!codec) {
        error = "libavcodec has no libx265 encoder";
        return nullptr;
    }
    Context context(avcodec_alloc_context3(codec));
    if (!context) {
        error = "out of memory";
        return nullptr;
    }
    auto* ctx = context.get();
    ctx->width = settings.width;
    ctx->height = settings.height;
    ctx->pix_fmt = static_cast<AVPixelFormat>(settings.pixelFormat);
    // The two are reciprocals, so at 30 fps timestamp 90 means three seconds; fps has to be
    // positive.
    ctx->time_base = AVRational{1, settings.fps};
    ctx->framerate = AVRational{settings.fps, 1};
    ctx->bit_rate = settings.bitrate;
    ctx->gop_size = settings.gopSize;
    ctx->max_b_frames = 0;
    if (settings.globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // These are the encoder's private options, reached by name through priv_data because
    // AVCodecContext has no fields for them.
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (settings.forcedIDR) av_opt_set_int(ctx->priv_data, "forced-idr", 1, 0);
    if (!settings.x265Params.empty()) av_opt_set(ctx->priv_data, "x265-params", settings.x265Params.c_str(), 0);
    if (const int status = avcodec_open2(ctx, codec, nullptr); status < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(status, text, sizeof text);
        error = std::string("libx265 refused the settings: ") + text;
        return nullptr;
    }
    return context;
}

} // namespace tovi::HevcEncoderSetup
