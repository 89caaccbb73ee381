// Latency harness of the display view: per picture, the time from the sink call to the hand-off
// to the scene graph (the newest-wins slot), beside the bare libavcodec decode of the same access
// units, for 1080p and 2160p at 4:2:0 and 4:4:4, 8 and 10 bit, and the 4:4:4 motion mode.
// With an X server it shows the view in a window, so the render thread takes the pictures and
// the counters show whether anything queued.
//
//   bench_VideoLatency [--quick] [--threads N] [--frames N] [--only TEXT]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include "bench/video/StreamEncoder.h"
#include "tovi/color/ToviColorPlanes.h"
#include "video/HEVCDisplayView.h"
#include "video/HevcConfiguration.h"
#include "video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace tovi;

namespace {

using Clock = std::chrono::steady_clock;

struct Percentiles {
    double p50 = 0, p95 = 0;
};

Percentiles percentiles(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        const auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size()))) - 1;
        return values[std::min(index, values.size() - 1)];
    };
    return {at(0.50), at(0.95)};
}

// libavcodec alone: the same decoder settings, one access unit per call, nothing else.
class BareDecoder {
public:
    BareDecoder(const testing::HevcStream& stream, int threads) {
        const auto record = hevcConfigurationRecord(stream.sets);
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
        context_ = avcodec_alloc_context3(codec);
        context_->extradata = static_cast<std::uint8_t*>(av_mallocz(record->size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context_->extradata, record->data(), record->size());
        context_->extradata_size = static_cast<int>(record->size());
        context_->thread_count = threads;
        context_->thread_type = FF_THREAD_SLICE;
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(context_, codec, nullptr);
        for (const auto& unit : stream.pictures)
            packets_.push_back(makePacket(unit.data));
        frame_ = av_frame_alloc();
    }
    ~BareDecoder() {
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }
    // Milliseconds for picture `index`, or a negative number when it gave no picture.
    double decode(std::size_t index) {
        const auto start = Clock::now();
        avcodec_send_packet(context_, packets_[index].get());
        const bool got = avcodec_receive_frame(context_, frame_) == 0;
        const auto end = Clock::now();
        av_frame_unref(frame_);
        return got ? std::chrono::duration<double, std::milli>(end - start).count() : -1.0;
    }

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::vector<PacketPtr> packets_;
};

struct ViewRun {
    std::vector<double> bare;
    std::vector<double> latencies;
    std::vector<double> overhead; // per picture: our latency minus our own decoder's time
    VideoFrameSlot::Counters counters;
    double fps = 0;
    double snapshotMs = 0; // CPU conversion of the last picture
};

void pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    } while (timer.elapsed() < milliseconds);
}

// The session's path: sink calls on a "network" thread, decoding on the view's queue. Each
// picture is first decoded bare, then sent through the view, so both see the same load; at most
// 60 pictures a second, as a host sends them.
ViewRun throughView(const testing::HevcStream& stream, int threads, bool motion, bool window) {
    ViewRun run;
    std::unique_ptr<QQuickWindow> shown;
    HEVCDisplayView* view;
    std::unique_ptr<HEVCDisplayView> owned;
    if (window) {
        shown = std::make_unique<QQuickWindow>();
        shown->resize(960, 540);
        view = new HEVCDisplayView(shown->contentItem());
        view->setSize(QSizeF(960, 540));
        shown->show();
    } else {
        owned = std::make_unique<HEVCDisplayView>();
        view = owned.get();
    }
    view->setDecoderThreads(threads);
    std::mutex lock;
    std::condition_variable handedOff;
    view->onHandOff = [&](Seconds called, Seconds handed, Seconds decoding) {
        {
            std::lock_guard guard(lock);
            run.latencies.push_back((handed - called).count() * 1000.0);
            run.overhead.push_back((handed - called - decoding).count() * 1000.0);
        }
        handedOff.notify_one();
    };
    // Sleeps (never spins, which would take a core from the decoder) until `count` pictures were
    // handed off or `until` passes, processing the main thread's events every millisecond.
    auto waitUntil = [&](std::size_t count, Clock::time_point until) {
        while (Clock::now() < until) {
            {
                std::unique_lock guard(lock);
                if (handedOff.wait_for(guard, std::chrono::milliseconds(1),
                                       [&] { return run.latencies.size() >= count; }))
                    return;
            }
            QCoreApplication::processEvents();
        }
    };
    BareDecoder bare(stream, threads);
    {
        ThreadScheduler network("network");
        network.post([&] { view->apply(stream.sets, motion); });
        const auto start = Clock::now();
        for (std::size_t i = 0; i < stream.pictures.size(); ++i) {
            const auto sent = Clock::now();
            const double bareTime = bare.decode(i);
            network.post([&, i] { view->enqueue(stream.pictures[i].data, stream.pictures[i].keyframe, motion); });
            waitUntil(i + 1, Clock::now() + std::chrono::seconds(2));
            QCoreApplication::processEvents();
            if (bareTime >= 0)
                run.bare.push_back(bareTime);
            waitUntil(SIZE_MAX, sent + std::chrono::microseconds(16667));
        }
        run.fps = static_cast<double>(stream.pictures.size()) /
                  std::chrono::duration<double>(Clock::now() - start).count();
    }
    pump(200);
    run.counters = view->counters();
    const auto snapshotStart = Clock::now();
    const QImage snapshot = view->snapshot();
    run.snapshotMs = snapshot.isNull() ? -1 : std::chrono::duration<double, std::milli>(Clock::now() - snapshotStart).count();
    view->onHandOff = nullptr;
    return run;
}

// What unpacking a motion picture on the CPU would cost; the shader reads the decoded luma instead.
double cpuUnpackMilliseconds(int width, int height) {
    auto planes = ToviColorPlanes::make(width, height, false);
    auto packed = ToviPixelBuffer::make(ToviPixelFormat::biPlanar420FullRange, width, 3 * height);
    if (!planes || !packed)
        return -1;
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        const auto start = Clock::now();
        auto bgra = planes->convert(*packed);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return percentiles(times).p50;
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    int threads = 4, frames = 0;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
    }
    const bool window = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!window)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    struct Row {
        bench::StreamRecipe recipe;
        bool motion;
    };
    std::vector<Row> rows = {
        {{"1080p 4:2:0 8-bit", 1920, 1080, AV_PIX_FMT_YUV420P, 120}, false},
        {{"1080p 4:2:0 10-bit", 1920, 1080, AV_PIX_FMT_YUV420P10LE, 120}, false},
        {{"1080p 4:4:4 8-bit", 1920, 1080, AV_PIX_FMT_YUV444P, 120}, false},
        {{"1080p 4:4:4 10-bit", 1920, 1080, AV_PIX_FMT_YUV444P10LE, 120}, false},
        {{"1080p motion (1920x3240)", 1920, 3240, AV_PIX_FMT_YUVJ420P, 120}, true},
        {{"2160p 4:2:0 8-bit", 3840, 2160, AV_PIX_FMT_YUV420P, 60}, false},
        {{"2160p 4:2:0 10-bit", 3840, 2160, AV_PIX_FMT_YUV420P10LE, 60}, false},
        {{"2160p 4:4:4 8-bit", 3840, 2160, AV_PIX_FMT_YUV444P, 60}, false},
        {{"2160p 4:4:4 10-bit", 3840, 2160, AV_PIX_FMT_YUV444P10LE, 60}, false},
    };
    std::printf("slice threads %d, %s\n\n", threads,
                window ? "shown in a window (render thread takes the pictures)" : "no window (offscreen)");
    std::printf("| stream | pictures | bare decode p50 / p95 ms | sink to hand-off p50 / p95 ms | added at p95 ms | "
                "outside the decoder p50 / p95 ms | handed / shown / replaced | fps | snapshot ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (Row& row : rows) {
        if ((quick && row.recipe.height > 1080 && !row.motion) ||
            (!only.empty() && row.recipe.name.find(only) == std::string::npos))
            continue;
        if (frames > 0)
            row.recipe.frames = frames;
        const auto stream = bench::encodeStream(row.recipe);
        if (stream.pictures.empty()) {
            std::printf("| %s | encoder refused | | | | | | | |\n", row.recipe.name.c_str());
            continue;
        }
        const ViewRun run = throughView(stream, threads, row.motion, window);
        const Percentiles bare = percentiles(run.bare);
        const Percentiles ours = percentiles(run.latencies);
        const Percentiles overhead = percentiles(run.overhead);
        std::printf("| %s | %zu | %.2f / %.2f | %.2f / %.2f | %+.2f | %.2f / %.2f | %llu / %llu / %llu | %.0f | %.0f |\n",
                    row.recipe.name.c_str(), stream.pictures.size(), bare.p50, bare.p95, ours.p50, ours.p95,
                    ours.p95 - bare.p95, overhead.p50, overhead.p95, static_cast<unsigned long long>(run.counters.handed),
                    static_cast<unsigned long long>(run.counters.shown),
                    static_cast<unsigned long long>(run.counters.replaced), run.fps, run.snapshotMs);
        std::fflush(stdout);
    }
    std::printf("\nCPU unpacking of one motion picture with the colour-plane converter, p50: 1080p %.2f ms, "
                "2160p %.2f ms; the shader unpacks from the decoded luma at no CPU cost.\n",
                cpuUnpackMilliseconds(1920, 1080), cpuUnpackMilliseconds(3840, 2160));
    return 0;
}
