/*
 * Renders the test desktop and encodes each picture by itself as ProRes 4444, with its size in
 * front. `open` only checks that libavcodec has the encoder; the codec is made by the first `next`
 * and again whenever the size changes. Each message is the width and height as two big-endian
 * bytes each, then the packet.
 */
#include "testhost/HostColorStream.h"

#include "testhost/CodecParts.h"

#include "tovi/core/BigEndian.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace tovi::testhost {

struct HostColorStream::Codec : CodecParts {};

HostColorStream::HostColorStream() = default;
HostColorStream::~HostColorStream() = default;

std::unique_ptr<HostColorStream> HostColorStream::open(std::string& error) {
    if (!avcodec_find_encoder_by_name("prores_ks")) {
        error = "libavcodec has no ProRes encoder";
        return nullptr;
    }
    return std::unique_ptr<HostColorStream>(new HostColorStream);
}

bool HostColorStream::reopen(int width, int height) {
    // The old codec goes first and the new one is stored only once it is complete. After a failure
    // `codec_` is therefore empty, and the next picture tries again.
    codec_.reset();
    auto codec = std::make_unique<Codec>();
    const AVCodec* encoder = avcodec_find_encoder_by_name("prores_ks");
    codec->context = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    codec->frame = av_frame_alloc();
    codec->packet = av_packet_alloc();
    if (!codec->context || !codec->frame || !codec->packet) return false;
    auto* c = codec->context;
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV444P10LE;
    c->time_base = AVRational{1, 60};
    c->color_primaries = AVCOL_PRI_BT709;
    // The sRGB curve with BT.709 primaries.
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
    c->colorspace = AVCOL_SPC_BT709;
    c->thread_count = 2;
    // Has to be set before avcodec_open2, which reads the encoder's options.
    av_opt_set(c->priv_data, "profile", "4444", 0);
    if (avcodec_open2(c, encoder, nullptr) < 0) return false;
    codec->frame->format = c->pix_fmt;
    codec->frame->width = width;
    codec->frame->height = height;
    if (av_frame_get_buffer(codec->frame, 0) < 0) return false;
    codec_ = std::move(codec);
    return true;
}

std::optional<Bytes> HostColorStream::next(int width, int height, double wallClock, std::uint32_t tint) {
    // Even sides because the rendered chroma is halved; the upper limit also keeps both sides
    // within the 16 bits of the header.
    if (width < 16 || height < 16 || width > 8192 || height > 8192 || width % 2 || height % 2) return std::nullopt;
    if ((!codec_ || codec_->context->width != width || codec_->context->height != height) && !reopen(width, height))
        return std::nullopt;
    const Picture& picture = desktop_.render(width, height, wallClock, frameNumber_++, tint);
    auto* frame = codec_->frame;
    if (av_frame_make_writable(frame) < 0) return std::nullopt;
    // 8-bit 4:2:0 to 10-bit 4:4:4: chroma repeated, every sample shifted up.
    for (int plane = 0; plane < 3; ++plane) {
        const Bytes& from = plane == 0 ? picture.y : plane == 1 ? picture.u : picture.v;
        const int shift = plane == 0 ? 0 : 1;
        const int stride = width >> shift;
        for (int y = 0; y < height; ++y) {
            auto* to = reinterpret_cast<std::uint16_t*>(frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane]);
            const auto* row = from.data() + static_cast<std::size_t>(y >> shift) * stride;
            // Row 7, column 5 of a chroma plane reads source row 3, column 2. The shift by two
            // takes 255 to 1020.
            for (int x = 0; x < width; ++x) to[x] = static_cast<std::uint16_t>(row[x >> shift] << 2);
        }
    }
    // `frameNumber_` was already raised above, so the first picture has 1. It runs on when the
    // codec is reopened.
    frame->pts = static_cast<std::int64_t>(frameNumber_);
    if (avcodec_send_frame(codec_->context, frame) < 0) return std::nullopt;
    auto* packet = codec_->packet;
    // ProRes codes every picture on its own, so the packet is expected at once; if none is ready,
    // the picture is given up.
    if (avcodec_receive_packet(codec_->context, packet) < 0) return std::nullopt;
    Bytes out;
    out.reserve(static_cast<std::size_t>(packet->size) + 4);
    // 1920 by 1080 gives 07 80 04 38.
    appendBigEndian(out, static_cast<std::uint16_t>(width));
    appendBigEndian(out, static_cast<std::uint16_t>(height));
    out.insert(out.end(), packet->data, packet->data + packet->size);
    av_packet_unref(packet);
    return out;
}

} // namespace tovi::testhost
