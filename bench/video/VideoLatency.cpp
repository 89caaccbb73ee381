// Latency harness of the picture stream: pictures are sent at the stream's own rate (60 a
// second) from a "network" thread without waiting for anything, as a host sends them. Per
// picture it pairs the time from the sink call to the hand-off into the newest-wins slot with the
// bare libavcodec decode of the same access unit (a separate pass at the same pace and with the
// same slice threads), leaving out the first key frame's pictures (the decoders' warm-up). It
// reports the paired difference, the latency itself, the share handed on, pictures dropped and
// the most ever queued; a key-frame request is answered at once with the next key frame,
// for 1080p and 2160p at 4:2:0 and 4:4:4, 8 and 10 bit, and the 4:4:4 motion mode. With an X
// server it shows the stream in a window, so the render thread takes the pictures.
//
//   bench_VideoLatency [--quick] [--threads N] [--frames N] [--rounds N] [--only TEXT] [--sweep]
//   (--threads 0, the default, lets the stream pick its decoder threads; 3 rounds; --sweep
//   measures only the bare decode, paced and back to back, for each slice thread count: the
//   figures `VideoDecoder::threadsFor` is picked from)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include "bench/video/Percentiles.h"
#include "bench/video/StreamEncoder.h"
#include "tovi/color/ToviColorPlanes.h"
#include "video/DrawingBackend.h"
#include "video/HEVCDisplayView.h"
#include "video/VideoStream.h"
#include "video/HevcConfiguration.h"
#include "video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace tovi;

namespace {

using Clock = std::chrono::steady_clock;

using bench::Percentiles;
using bench::percentiles;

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

constexpr auto picturePeriod = std::chrono::microseconds(16667);

// The main thread's events, every millisecond; it sleeps in between, so it takes no core from
// the decoder.
void pumpWhile(const std::function<bool()>& going) {
    while (going()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    pumpWhile([&] { return timer.elapsed() < milliseconds; });
}

// The bare decode of every picture, at the stream's pace (so the machine is as idle between
// pictures as in the stream's run); negative where the decoder gave no picture.
std::vector<double> bareDecode(const testing::HevcStream& stream, int threads) {
    BareDecoder bare(stream, threads);
    std::vector<double> times;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < stream.pictures.size(); ++i) {
        std::this_thread::sleep_until(start + picturePeriod * static_cast<int>(i));
        times.push_back(bare.decode(i));
    }
    return times;
}

struct StreamRun {
    std::vector<double> latency; // per picture, milliseconds; negative when it was never handed off
    std::vector<double> decoding; // per handed picture, milliseconds inside the stream's decoder
    VideoFrameSlot::Counters counters;
    VideoStream::QueueCounters queue;
    double handOffsPerSecond = 0;
    double handedShare = 0; // of the pictures after the first key frame's, handed on
    double snapshotMs = 0; // CPU conversion of the last picture
};

// The session's path: sink calls on a "network" thread at the stream's pace, never waiting for
// a hand-off; decoding on the stream's own queue; the render thread (with a window) drawing.
StreamRun throughStream(const testing::HevcStream& stream, int threads, bool motion, bool window) {
    StreamRun run;
    VideoStream pictures;
    pictures.setDecoderThreads(threads);
    std::unique_ptr<QQuickWindow> shown;
    if (window) {
        shown = std::make_unique<QQuickWindow>();
        shown->resize(960, 540);
        auto* view = new HEVCDisplayView(shown->contentItem());
        view->setSize(QSizeF(960, 540));
        view->setStream(&pictures);
        shown->show();
    }
    std::mutex lock;
    std::vector<std::pair<Seconds, Seconds>> handOffs; // sink call, hand-off
    pictures.onHandOff = [&](Seconds called, Seconds handed, Seconds decoding) {
        std::lock_guard guard(lock);
        handOffs.emplace_back(called, handed);
        run.decoding.push_back(decoding.count() * 1000.0);
    };
    // As a host answers a key-frame request: the next picture sent is a key frame (here the
    // recording's next one, so the stream jumps ahead; its later pictures are never sent).
    std::atomic<bool> keyframeWanted{false};
    pictures.setKeyframeRequest([&] { keyframeWanted = true; });
    std::vector<std::pair<Seconds, std::size_t>> sent; // sink call, picture; network thread until joined
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    std::thread network([&] {
        pictures.apply(stream.sets, motion);
        std::size_t i = 0;
        for (int tick = 0; i < stream.pictures.size(); ++tick, ++i) {
            std::this_thread::sleep_until(start + picturePeriod * tick);
            if (keyframeWanted.exchange(false)) {
                std::size_t next = i;
                while (next < stream.pictures.size() && !stream.pictures[next].keyframe)
                    ++next;
                if (next == stream.pictures.size())
                    break;
                i = next;
            }
            sent.emplace_back(uptime(), i);
            pictures.enqueue(stream.pictures[i].data, stream.pictures[i].keyframe, motion);
        }
        done = true;
    });
    pumpWhile([&] { return !done; });
    network.join();
    pump(500); // the last pictures finish decoding and are drawn
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.counters = pictures.counters();
    run.queue = pictures.queueCounters();
    pictures.onHandOff = nullptr;
    run.latency.assign(stream.pictures.size(), -1.0);
    std::lock_guard guard(lock);
    for (const auto& [called, handed] : handOffs) {
        // The picture whose sink call this was: the last one sent at or before it.
        const auto it = std::upper_bound(sent.begin(), sent.end(), called,
                                         [](Seconds t, const auto& entry) { return t < entry.first; });
        if (it != sent.begin())
            run.latency[std::prev(it)->second] = (handed - called).count() * 1000.0;
    }
    pictures.setKeyframeRequest(nullptr);
    // Of the pictures sent after the first key frame's (an answered request skips some), the
    // share handed on.
    std::size_t first = 1, handedOn = 0, sentAfter = 0;
    while (first < stream.pictures.size() && !stream.pictures[first].keyframe)
        ++first;
    for (const auto& entry : sent)
        if (entry.second >= first) {
            ++sentAfter;
            handedOn += run.latency[entry.second] >= 0 ? 1 : 0;
        }
    run.handedShare = sentAfter ? 100.0 * static_cast<double>(handedOn) / static_cast<double>(sentAfter) : 0;
    run.handOffsPerSecond = static_cast<double>(handOffs.size()) / seconds;
    const auto snapshotStart = Clock::now();
    const QImage snapshot = pictures.snapshot();
    run.snapshotMs =
        snapshot.isNull() ? -1 : std::chrono::duration<double, std::milli>(Clock::now() - snapshotStart).count();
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

// Bare decode times per slice thread count: paced at the stream's rate and back to back, best
// of the rounds per picture, key frames apart.
template <typename Rows>
int threadSweep(Rows& rows, bool quick, const std::string& only, int frames, int rounds, unsigned cores) {
    std::printf("%u cores; bare libavcodec decode per slice thread count, ms p50 / p95 of the delta pictures "
                "(key frames p50), best of %d rounds per picture\n\n", cores, rounds);
    std::printf("| stream | threads | paced p50 / p95 | paced key p50 | back to back p50 / p95 |\n|---|---|---|---|---|\n");
    for (auto& row : rows) {
        if (row.motion || (quick && row.recipe.height > 1080) ||
            (!only.empty() && row.recipe.name.find(only) == std::string::npos))
            continue;
        if (frames > 0)
            row.recipe.frames = frames;
        row.recipe.keyframeInterval = 30;
        const auto stream = bench::encodeStream(row.recipe);
        if (stream.pictures.empty())
            continue;
        for (int threads : {1, 2, 4, 6, 8, 10, 12, 14, 16}) {
            if (threads > static_cast<int>(cores) + 1)
                break;
            const std::size_t count = stream.pictures.size();
            std::vector<double> paced(count, -1.0), burst(count, -1.0);
            for (int round = 0; round < rounds; ++round) {
                const auto p = bareDecode(stream, threads);
                BareDecoder bare(stream, threads);
                for (std::size_t i = 0; i < count; ++i) {
                    const double b = bare.decode(i);
                    if (p[i] >= 0)
                        paced[i] = paced[i] < 0 ? p[i] : std::min(paced[i], p[i]);
                    if (b >= 0)
                        burst[i] = burst[i] < 0 ? b : std::min(burst[i], b);
                }
            }
            std::vector<double> deltas, keys, burstDeltas;
            for (std::size_t i = 1; i < count; ++i) {
                if (paced[i] >= 0)
                    (stream.pictures[i].keyframe ? keys : deltas).push_back(paced[i]);
                if (burst[i] >= 0 && !stream.pictures[i].keyframe)
                    burstDeltas.push_back(burst[i]);
            }
            const Percentiles d = percentiles(deltas), k = percentiles(keys), b = percentiles(burstDeltas);
            std::printf("| %s | %d | %.2f / %.2f | %.2f | %.2f / %.2f |\n", row.recipe.name.c_str(), threads, d.p50,
                        d.p95, k.p50, b.p50, b.p95);
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false, sweep = false;
    int threads = 0, frames = 0, rounds = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--sweep"))
            sweep = true;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
    }
    const bool window = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!window)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (window)
        DrawingBackend::pick(); // the window draws as the program's would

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
        {{"2160p 4:2:0 8-bit", 3840, 2160, AV_PIX_FMT_YUV420P, 120}, false},
        {{"2160p 4:2:0 10-bit", 3840, 2160, AV_PIX_FMT_YUV420P10LE, 120}, false},
        {{"2160p 4:4:4 8-bit", 3840, 2160, AV_PIX_FMT_YUV444P, 120}, false},
        {{"2160p 4:4:4 10-bit", 3840, 2160, AV_PIX_FMT_YUV444P10LE, 120}, false},
    };
    const unsigned cores = std::thread::hardware_concurrency();
    if (sweep)
        return threadSweep(rows, quick, only, frames, rounds, cores);
    std::printf("%u cores, slice threads %s, best of %d rounds per picture and side, dropped and queued of the worst "
                "round, max over all rounds, %s\n\n",
                cores, threads > 0 ? std::to_string(threads).c_str() : "picked by size", rounds,
                window ? "shown in a window (render thread takes the pictures)" : "no window (offscreen)");
    std::printf("| stream | threads | pictures measured | bare decode p50 / p95 ms | bare key frame p50 ms | stream's decoder p50 / p95 ms | sink to hand-off p50 / p95 / max ms | "
                "added (paired) p50 / p95 ms | handed on %% (worst round) | dropped | most queued | key-frame requests | hand-offs/s | handed / shown / replaced | snapshot ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (Row& row : rows) {
        if ((quick && row.recipe.height > 1080 && !row.motion) ||
            (!only.empty() && row.recipe.name.find(only) == std::string::npos))
            continue;
        if (frames > 0)
            row.recipe.frames = frames;
        row.recipe.keyframeInterval = 30; // where an answered key-frame request may jump to
        const auto stream = bench::encodeStream(row.recipe);
        if (stream.pictures.empty()) {
            std::printf("| %s | encoder refused | | | | | | | | | | | | | |\n", row.recipe.name.c_str());
            continue;
        }
        const bool fullChroma = row.recipe.pixelFormat == AV_PIX_FMT_YUV444P || row.recipe.pixelFormat == AV_PIX_FMT_YUV444P10LE;
        const int used =
            threads > 0 ? threads : VideoDecoder::threadsFor(row.recipe.width, row.recipe.height, cores, fullChroma);
        // Rounds of both passes in turn; per picture the best of the rounds on each side, so a
        // load spike of a shared machine in one pass does not count as the stream's cost.
        const std::size_t count = stream.pictures.size();
        std::vector<double> bare(count, -1.0), latency(count, -1.0);
        StreamRun worst;
        double worstLatency = 0;
        std::vector<double> inside, shares;
        for (int round = 0; round < rounds; ++round) {
            const std::vector<double> b = bareDecode(stream, used);
            const StreamRun run = throughStream(stream, threads, row.motion, window);
            inside.insert(inside.end(), run.decoding.begin(), run.decoding.end());
            for (std::size_t i = 0; i < count; ++i) {
                if (b[i] >= 0)
                    bare[i] = bare[i] < 0 ? b[i] : std::min(bare[i], b[i]);
                if (run.latency[i] >= 0) {
                    latency[i] = latency[i] < 0 ? run.latency[i] : std::min(latency[i], run.latency[i]);
                    worstLatency = std::max(worstLatency, run.latency[i]);
                }
            }
            shares.push_back(run.handedShare);
            if (round == 0 || run.queue.dropped > worst.queue.dropped || run.queue.mostQueued > worst.queue.mostQueued)
                worst = run;
        }
        const StreamRun& run = worst;
        // Leave out the first key frame's pictures: everything before the second key frame.
        std::size_t first = 1;
        while (first < count && !stream.pictures[first].keyframe)
            ++first;
        std::vector<double> bareTimes, bareKeys, latencies, added;
        for (std::size_t i = first; i < count; ++i) {
            if (bare[i] >= 0)
                (stream.pictures[i].keyframe ? bareKeys : bareTimes).push_back(bare[i]);
            if (latency[i] >= 0) {
                latencies.push_back(latency[i]);
                if (bare[i] >= 0)
                    added.push_back(latency[i] - bare[i]);
            }
        }
        const Percentiles b = percentiles(bareTimes), k = percentiles(bareKeys), l = percentiles(latencies),
                          d = percentiles(added), own = percentiles(inside);
        std::printf("| %s | %d | %zu | %.2f / %.2f | %.2f | %.2f / %.2f | %.2f / %.2f / %.2f | %+.2f / %+.2f | %.0f | %llu | %d | %llu | %.0f | "
                    "%llu / %llu / %llu | %.0f |\n",
                    row.recipe.name.c_str(), used, count - first, b.p50, b.p95, k.p50, own.p50, own.p95, l.p50, l.p95, worstLatency,
                    d.p50, d.p95, *std::min_element(shares.begin(), shares.end()),
                    static_cast<unsigned long long>(run.queue.dropped), run.queue.mostQueued,
                    static_cast<unsigned long long>(run.queue.keyframeRequests), run.handOffsPerSecond,
                    static_cast<unsigned long long>(run.counters.handed),
                    static_cast<unsigned long long>(run.counters.shown),
                    static_cast<unsigned long long>(run.counters.replaced), run.snapshotMs);
        std::fflush(stdout);
    }
    std::printf("\nCPU unpacking of one motion picture with the colour-plane converter, p50: 1080p %.2f ms, "
                "2160p %.2f ms; the shader unpacks from the decoded luma at no CPU cost.\n",
                cpuUnpackMilliseconds(1920, 1080), cpuUnpackMilliseconds(3840, 2160));
    return 0;
}
