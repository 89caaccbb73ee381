#include "video/VideoDecoder.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "video/HevcConfiguration.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
}

namespace tovi {

void PacketDeleter::operator()(AVPacket* packet) const { av_packet_free(&packet); }

PacketPtr makePacket(ByteView data) {
    PacketPtr packet(av_packet_alloc());
    if (!packet || data.size() > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return nullptr;
    if (av_new_packet(packet.get(), static_cast<int>(data.size())) < 0)
        return nullptr;
    if (!data.empty())
        std::memcpy(packet->data, data.data(), data.size());
    return packet;
}

std::string avErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

namespace {

// Pictures whose buffers are made before the first one is decoded: the decoder's own reference
// and the one it decodes into, the newest-wins slot's and the one being drawn (measured: the
// stream holds four, in a window and without one).
constexpr int preparedPictures = 4;

} // namespace

VideoDecoder::~VideoDecoder() { avcodec_free_context(&context_); }

std::unique_ptr<VideoDecoder> VideoDecoder::open(int codecId, unsigned codecTag, const Bytes& extradata, int width,
                                                 int height, int threads, int& status) {
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    if (!codec) {
        status = AVERROR_DECODER_NOT_FOUND;
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> decoder(new VideoDecoder);
    decoder->context_ = avcodec_alloc_context3(codec);
    AVCodecContext* context = decoder->context_;
    if (!context) {
        status = AVERROR(ENOMEM);
        return nullptr;
    }
    if (!extradata.empty()) {
        context->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) {
            status = AVERROR(ENOMEM);
            return nullptr;
        }
        std::memcpy(context->extradata, extradata.data(), extradata.size());
        context->extradata_size = static_cast<int>(extradata.size());
    }
    context->codec_tag = codecTag;
    context->width = width;
    context->height = height;
    context->thread_count = std::clamp(threads, 1, 16);
    context->thread_type = FF_THREAD_SLICE;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    decoder->buffers_.install(context);
    status = avcodec_open2(context, codec, nullptr);
    if (status < 0)
        return nullptr;
    if (context->width <= 0 || context->height <= 0) {
        status = AVERROR_INVALIDDATA;
        return nullptr;
    }
    decoder->description_.width = context->width;
    decoder->description_.height = context->height;
    decoder->description_.color =
        VideoColor::fromCodec(context->colorspace, context->color_range, context->color_trc, context->color_primaries);
    return decoder;
}

int VideoDecoder::threadsFor(int width, int height, unsigned cores, bool fullChroma) {
    // Measured with `bench_VideoLatency --sweep` on a shared 15-core machine: a 1080p 4:2:0
    // picture decodes as fast on 1 slice thread as on 2 to 4 (and without waking threads for
    // every picture, which cost the drawing benchmark a tenth of its CPU), a 2160p one fastest
    // on 4 (6 and more up to 2.5 times slower under load: a picture's rows wait for each other
    // and every thread competes with the renderer and the desktop); the heaviest, 2160p 4:4:4
    // 10-bit, gains up to 8 and loses beyond.
    constexpr std::int64_t pixelsPerThread = 1920 * 1080;
    constexpr int mostThreads = 8;
    // A 4:4:4 picture carries twice the samples of a 4:2:0 one (measured: 1080p 4:4:4 10-bit
    // decodes a third faster on 2 threads than on 1).
    const std::int64_t pixels = std::int64_t{std::max(width, 0)} * std::max(height, 0) * (fullChroma ? 2 : 1);
    const auto wanted =
        static_cast<int>(std::min<std::int64_t>((pixels + pixelsPerThread - 1) / pixelsPerThread, mostThreads));
    const int half = std::max(1, static_cast<int>(std::min(cores, 64u) / 2)); // the other half draws and works
    return std::clamp(wanted, 1, half);
}

std::unique_ptr<VideoDecoder> VideoDecoder::hevc(const ParameterSets& sets, int threads, int& status) {
    const auto record = hevcConfigurationRecord(sets);
    if (!record) {
        status = AVERROR(EINVAL);
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> decoder;
    if (threads > 0) {
        decoder = open(AV_CODEC_ID_HEVC, 0, *record, 0, 0, threads, status);
    } else {
        // The picture size is known once the sets are parsed: open once to learn it, again when
        // the size wants more threads.
        decoder = open(AV_CODEC_ID_HEVC, 0, *record, 0, 0, 1, status);
        if (!decoder)
            return nullptr;
        const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(decoder->context_->pix_fmt);
        const bool fullChroma = format && format->log2_chroma_w == 0 && format->log2_chroma_h == 0;
        const int wanted = threadsFor(decoder->description_.width, decoder->description_.height,
                                      std::thread::hardware_concurrency(), fullChroma);
        if (wanted > 1)
            decoder = open(AV_CODEC_ID_HEVC, 0, *record, 0, 0, wanted, status);
    }
    if (decoder)
        decoder->buffers_.prepare(decoder->context_, preparedPictures);
    return decoder;
}

std::unique_ptr<VideoDecoder> VideoDecoder::proRes(int width, int height, int threads) {
    if (threads <= 0)
        threads = threadsFor(width, height, std::thread::hardware_concurrency(), true);
    int status = 0;
    auto decoder = open(AV_CODEC_ID_PRORES, MKTAG('a', 'p', '4', 'h'), {}, width, height, threads, status);
    if (decoder) {
        decoder->proRes_ = true;
        // ProRes pictures are BT.709 video-range Y'CbCr with the sRGB transfer.
        decoder->description_.color = VideoColor{};
    }
    return decoder;
}

VideoDecoder::Result VideoDecoder::decode(const AVPacket& packet) {
    Result result;
    int status = avcodec_send_packet(context_, &packet);
    if (status < 0 && status != AVERROR(EAGAIN)) {
        result.outcome = Outcome::failed;
        result.error = status;
        return result;
    }
    for (;;) {
        FramePtr frame(av_frame_alloc());
        if (!frame) {
            result.outcome = Outcome::failed;
            result.error = AVERROR(ENOMEM);
            return result;
        }
        status = avcodec_receive_frame(context_, frame.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            break;
        if (status < 0) {
            result.outcome = Outcome::failed;
            result.error = status;
            result.frame.reset();
            return result;
        }
        result.outcome = Outcome::picture;
        result.frame = std::move(frame); // a newer picture replaces an older one
    }
    return result;
}

void VideoDecoder::flush() { avcodec_flush_buffers(context_); }

} // namespace tovi
