/*
 * Paints synthetic pictures into one reused frame, encodes them to HEVC in memory and splits the
 * bytes into parameter sets and pictures. encodeStream paints, sends and drains picture by
 * picture, then flushes the encoder before splitting. A painted picture depends only on its index
 * and the frame's size and format, so equal recipes feed the encoder equal input.
 */
#include "bench/video/StreamEncoder.h"

#include "tovi/host/media/HevcEncoderSetup.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

namespace tovi::bench {

namespace {

void paint(AVFrame& frame, int index) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    const bool wide = d->comp[0].depth > 8;
    const int maxValue = (1 << d->comp[0].depth) - 1;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? AV_CEIL_RSHIFT(frame.width, d->log2_chroma_w) : frame.width;
        const int h = plane ? AV_CEIL_RSHIFT(frame.height, d->log2_chroma_h) : frame.height;
        // The modulus keeps the whole block inside the plane: at w = 1920 the block is 240 wide
        // and boxX stays below 1680, then wraps to the left.
        const int boxX = (index * 13) % std::max(1, w - w / 8), boxY = (index * 7) % std::max(1, h - h / 8);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane];
            for (int x = 0; x < w; ++x) {
                // Outside the block only luma moves with the index. Chroma ramps stand still,
                // raised by a quarter of the range: in 8-bit 1080p 4:2:0 the first one ends at 959
                // * 255 / 1500 + 63 = 226.
                int v = plane == 0 ? ((x + y + index * 4) * maxValue / (w + h)) : ((plane == 1 ? x : y) * maxValue / (w + h)) + maxValue / 4;
                if (x >= boxX && x < boxX + w / 8 && y >= boxY && y < boxY + h / 8)
                    v = maxValue - v;
                if (wide)
                    reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(v);
                else
                    row[x] = static_cast<std::uint8_t>(v);
            }
        }
    }
}

} // namespace

testing::HevcStream encodeStream(const StreamRecipe& recipe) {
    HevcEncoderSetup::Settings setup;
    setup.width = recipe.width;
    setup.height = recipe.height;
    setup.pixelFormat = recipe.pixelFormat;
    setup.fps = 60;
    setup.gopSize = recipe.keyframeInterval;
    setup.bitrate = recipe.width * recipe.height * 12; // about 25 Mbit/s at 1080p60
    // Closed groups, as the host encodes: a key frame is an IDR picture. After a jump to an open
    // group's CRA picture the decoder first paints every picture its references name and it
    // never saw (at 2160p 4:4:4 10-bit a per-sample loop, 35 to 130 ms), which no host sends.
    setup.x265Params = "log-level=none:repeat-headers=1:open-gop=0";
    std::string error;
    testing::HevcStream stream;
    auto opened = HevcEncoderSetup::open(setup, error);
    if (!opened) return stream;
    AVCodecContext* context = opened.get();
    Bytes annexB;
    AVFrame* frame = av_frame_alloc();
    frame->format = context->pix_fmt;
    frame->width = recipe.width;
    frame->height = recipe.height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // Stops at any nonzero result, be it a wish for more input or the end of the stream.
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            annexB.insert(annexB.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < recipe.frames; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; painting into it
        // directly would change a queued picture.
        av_frame_make_writable(frame);
        paint(*frame, i);
        frame->pts = i;
        avcodec_send_frame(context, frame);
        drain();
    }
    // A null frame starts the flush; without it, pictures the encoder still holds back would be
    // missing from the end.
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    return testing::splitHevc(annexB);
}

} // namespace tovi::bench
