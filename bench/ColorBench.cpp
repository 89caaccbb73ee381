// The colour-plane converter at 1080p and 2160p beside libyuv merging and splitting the same
// planes on the same sizes, and colour deltas built and applied on two 1080p ProRes 4444 frames made here with
// libavcodec's prores_ks encoder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>

#include <libyuv/planar_functions.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "tovi/core/BigEndian.h"
#include "tovi/color/ToviColorFrame.h"
#include "tovi/color/ToviColorPlanes.h"
#include "tovi/host/color/ToviColorDelta.h"

using namespace tovi;

namespace {

// Fills whole rows, including bytes between the visible width and bytesPerRow, so nothing a
// converter reads is uninitialized. The product i * 7 alone repeats every 256 bytes once cut to 8
// bits; adding i >> 9 shifts the values by one every 512 bytes. Byte 1 is 7, byte 256 is 0 again,
// and byte 512 is 1.
std::shared_ptr<ToviPixelBuffer> patterned(ToviPixelFormat format, int width, int height) {
    auto buffer = ToviPixelBuffer::make(format, width, height);
    for (std::size_t p = 0; p < buffer->planeCount(); ++p) {
        const auto plane = buffer->plane(p);
        for (std::size_t i = 0; i < plane.bytesPerRow * plane.rows; ++i)
            plane.data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    }
    return buffer;
}

// Times the direction from three stacked planes to one interleaved picture. The converter and the
// input are made before the loop, so the figure holds conversion alone.
void Unpack(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto planes = ToviColorPlanes::make(width, height, false);
    // Three colour planes travel stacked in one luma plane, hence the tripled height: a 1920 ×
    // 1080 picture needs a luma plane of 1920 × 3240.
    const auto input = patterned(ToviPixelFormat::biPlanar420FullRange, width, 3 * height);
    for (auto _ : state) {
        auto output = planes->convert(*input);
        // A failed conversion ends the run, so a fast failure can't pass as a good time.
        if (!output) throw std::runtime_error("unpack failed");
        benchmark::DoNotOptimize(output->plane(0).data);
    }
    // One item is one picture, so the reported item rate reads as frames per second.
    state.SetItemsProcessed(state.iterations());
}

// The reverse of Unpack: the true flag goes with BGRA input of the picture's own height, and the
// result comes back as planes.
void Pack(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto planes = ToviColorPlanes::make(width, height, true);
    const auto input = patterned(ToviPixelFormat::bgra, width, height);
    for (auto _ : state) {
        auto output = planes->convert(*input);
        if (!output) throw std::runtime_error("pack failed");
        benchmark::DoNotOptimize(output->plane(0).data);
    }
    state.SetItemsProcessed(state.iterations());
}

// The anchors: libyuv doing the very same plane work on the same buffers, without the
// converter's pool and checks. Unpacking merges three planes into BGRA with alpha 255.
void LibyuvMergeARGBPlane(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto input = patterned(ToviPixelFormat::biPlanar420FullRange, width, 3 * height);
    const auto output = ToviPixelBuffer::make(ToviPixelFormat::bgra, width, height);
    const auto luma = input->plane(0);
    const auto stride = static_cast<int>(luma.bytesPerRow);
    // Bytes from one stacked plane to the next. It uses the stride, not the width, because rows
    // may be padded; with a stride of 1920 and 1080 rows it is 2,073,600.
    const auto third = static_cast<std::size_t>(height) * luma.bytesPerRow;
    for (auto _ : state) {
        // libyuv takes red, green, blue in that order, while the stack holds green first, red
        // second and blue third. That is why the first pointer is at one third, the second at the
        // start and the last at two thirds.
        libyuv::MergeARGBPlane(luma.data + third, stride, luma.data, stride, luma.data + 2 * third, stride, nullptr, 0,
                               output->plane(0).data, static_cast<int>(output->plane(0).bytesPerRow), width, height);
        benchmark::DoNotOptimize(output->plane(0).data);
    }
    state.SetItemsProcessed(state.iterations());
}

// Packing splits BGRA into three planes and drops alpha.
void LibyuvSplitARGBPlane(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto input = patterned(ToviPixelFormat::bgra, width, height);
    const auto output = ToviPixelBuffer::make(ToviPixelFormat::biPlanar420FullRange, width, 3 * height);
    const auto luma = output->plane(0);
    const auto stride = static_cast<int>(luma.bytesPerRow);
    const auto third = static_cast<std::size_t>(height) * luma.bytesPerRow;
    for (auto _ : state) {
        // Writes the planes in the same stacked order that the merge reads: green, red, blue. Both
        // anchors must keep this order to stay inverse to each other.
        libyuv::SplitARGBPlane(input->plane(0).data, static_cast<int>(input->plane(0).bytesPerRow), luma.data + third,
                               stride, luma.data, stride, luma.data + 2 * third, stride, nullptr, 0, width, height);
        benchmark::DoNotOptimize(luma.data);
    }
    state.SetItemsProcessed(state.iterations());
}

// Two consecutive 1080p colour frames: a busy pattern, the second with a 256 × 128 box changed.
struct ProResPair {
    Bytes first;
    Bytes second;
};

// Turns one frame into a colour payload: width and height as 16-bit big-endian numbers, then the
// encoder's packet. For 1920 × 1080 the payload begins 07 80 04 38. It expects a packet straight
// after each frame, so a context that delays its output would make it throw.
Bytes encodeProRes(AVCodecContext* context, AVFrame* frame) {
    AVPacket* packet = av_packet_alloc();
    if (avcodec_send_frame(context, frame) < 0 || avcodec_receive_packet(context, packet) < 0)
        throw std::runtime_error("prores_ks encoding failed");
    Bytes payload;
    appendBigEndian(payload, static_cast<std::uint16_t>(context->width));
    appendBigEndian(payload, static_cast<std::uint16_t>(context->height));
    // The bytes are copied here because freeing the packet releases its data.
    payload.insert(payload.end(), packet->data, packet->data + packet->size);
    av_packet_free(&packet);
    return payload;
}

// The static local encodes the pair on the first call and hands the same payloads to both delta
// benchmarks, however often the library reruns them. If encoding throws, the static stays unset
// and the next call tries again.
const ProResPair& proResPair() {
    static const ProResPair pair = [] {
        const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
        if (!codec) throw std::runtime_error("no prores_ks encoder");
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->width = 1920;
        context->height = 1080;
        context->pix_fmt = AV_PIX_FMT_YUV444P10LE;
        context->time_base = {1, 60};
        context->thread_count = 1; // no frame threading: one frame in, one packet out
        av_log_set_level(AV_LOG_ERROR);
        // The profile is an option private to this encoder, so it is set on priv_data, and before
        // avcodec_open2, which reads it.
        av_opt_set(context->priv_data, "profile", "4444", 0);
        if (avcodec_open2(context, codec, nullptr) < 0) throw std::runtime_error("prores_ks did not open");
        AVFrame* frame = av_frame_alloc();
        frame->format = context->pix_fmt;
        frame->width = context->width;
        frame->height = context->height;
        // Allocates planes from the format, width and height set just above, so those must come
        // first.
        av_frame_get_buffer(frame, 0);
        auto paint = [&](int boxShift) {
            for (int p = 0; p < 3; ++p) {
                for (int y = 0; y < frame->height; ++y) {
                    // linesize counts bytes, so the row offset is added before the cast to 16-bit
                    // samples.
                    auto* row = reinterpret_cast<std::uint16_t*>(frame->data[p] + y * frame->linesize[p]);
                    for (int x = 0; x < frame->width; ++x) {
                        // The box starts at multiples of 16 (800 = 50 × 16, 480 = 30 × 16), so it
                        // covers whole 16 × 16 macroblocks.
                        const bool box = x >= 800 && x < 1056 && y >= 480 && y < 608;
                        // The mask keeps samples within 10 bits. In plane 0 at x 800, y 480 the
                        // sum 5440 masks to 320; with boxShift 0x155 it becomes 21. Outside the
                        // box both frames get identical samples.
                        row[x] = static_cast<std::uint16_t>(((x * 5 + y * 3 + p * 101) ^ (box ? boxShift : 0)) & 1023);
                    }
                }
            }
        };
        ProResPair result;
        paint(0);
        frame->pts = 0;
        result.first = encodeProRes(context, frame);
        // The encoder may still hold a reference to the first picture's buffers; this gives the
        // frame its own before they are repainted.
        av_frame_make_writable(frame);
        paint(0x155);
        frame->pts = 1;
        result.second = encodeProRes(context, frame);
        av_frame_free(&frame);
        avcodec_free_context(&context);
        return result;
    }();
    return pair;
}

void ColorDeltaBuild(benchmark::State& state) {
    const ToviColorFrame base(proResPair().first, 1.0);
    const ToviColorFrame next(proResPair().second, 2.0);
    // Checked before timing, and needed by the slices counter below, which dereferences the
    // layout.
    if (!base.layout() || !next.layout()) throw std::runtime_error("frames without layout");
    for (auto _ : state) {
        auto delta = ToviColorDelta::make(next, base);
        if (!delta) throw std::runtime_error("no delta");
        benchmark::DoNotOptimize(delta->data());
    }
    state.counters["frameBytes"] = static_cast<double>(next.payload().size());
    // Built once more outside the loop, only to report its size beside the full frame's.
    state.counters["deltaBytes"] = static_cast<double>(ToviColorDelta::make(next, base)->size());
    state.counters["slices"] = static_cast<double>(next.layout()->offsets.size() - 1);
}

// The delta is built once, untimed. Each pass applies it to the same unchanged base and gives the
// result the time of the next frame, 2.0.
void ColorDeltaApply(benchmark::State& state) {
    const ToviColorFrame base(proResPair().first, 1.0);
    const ToviColorFrame next(proResPair().second, 2.0);
    const auto delta = ToviColorDelta::make(next, base);
    if (!delta) throw std::runtime_error("no delta");
    for (auto _ : state) {
        auto rebuilt = base.applying(*delta, 2.0);
        if (!rebuilt) throw std::runtime_error("delta did not apply");
        benchmark::DoNotOptimize(rebuilt->payload().data());
    }
    // Throughput counts the rebuilt frame's bytes, not the smaller number a delta may carry.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * next.payload().size()));
}

} // namespace

// Args are width, then height, matching range(0) and range(1) in the functions.
BENCHMARK(Unpack)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvMergeARGBPlane)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(Pack)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(LibyuvSplitARGBPlane)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(ColorDeltaBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(ColorDeltaApply)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
