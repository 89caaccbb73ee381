// What recording adds to the display path: the same stream is sent through the display view's
// stream at 60 pictures a second from a "network" thread, once with no recording and once with
// the stream recorder armed and writing its movie, in alternating rounds. Per picture it takes
// the best of the rounds on each side and pairs them: the sink call to hand-off time with the
// recorder minus the time without. Streams: HEVC 4:2:0 at 1080p and 2160p (written as they come),
// ProRes 4444 colour pictures at 1080p (written as they come) and the 1080p 4:4:4 motion mode
// (compressed to ProRes 4444 on the way). The first key frame's pictures are left out. Beside
// the pairing it times the recorder's own append per picture: the tap runs on the decode queue,
// so that time is what recording puts on the path even when a busy machine blurs the pairing.
//
//   bench_RecorderLatency [--frames N] [--rounds N] [--only TEXT]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>

#include <unistd.h>

#include "ToviMovieRecorder.h"
#include "ToviRGBMovieEncoder.h"
#include "bench/video/Percentiles.h"
#include "bench/video/StreamEncoder.h"
#include "tovi/core/BigEndian.h"
#include "video/VideoStream.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

using namespace tovi;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto picturePeriod = std::chrono::microseconds(16667);

using bench::percentiles;

// One picture as the session hands it to the display path.
struct Unit {
    Bytes data;
    bool keyframe = false;
};

struct Source {
    std::string name;
    enum class Kind { hevc, motion, proRes } kind = Kind::hevc;
    ParameterSets sets;
    std::vector<Unit> units;
};

// ProRes 4444 colour pictures of a moving gradient, each behind its 2+2 byte size header.
Source proResSource(int width, int height, int frames) {
    Source source{"1080p ProRes 4444 colour", Source::Kind::proRes, {}, {}};
    auto encoder = ToviRGBMovieEncoder::make(width, height);
    if (!encoder) return source;
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(width) * height * 3);
    for (int f = 0; f < frames; ++f) {
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < height; ++y)
                std::memset(planes.data() + (static_cast<std::size_t>(p) * height + y) * width,
                            (y + f * 4 + p * 60) & 0xff, static_cast<std::size_t>(width));
        RGBPicture picture;
        picture.width = width;
        picture.height = height;
        for (int p = 0; p < 3; ++p) {
            picture.planes[p] = planes.data() + static_cast<std::size_t>(p) * width * height;
            picture.strides[p] = width;
        }
        auto frame = encoder->encode(picture);
        if (!frame) return source;
        Unit unit;
        appendBigEndian(unit.data, static_cast<std::uint16_t>(width));
        appendBigEndian(unit.data, static_cast<std::uint16_t>(height));
        unit.data.insert(unit.data.end(), frame->begin(), frame->end());
        unit.keyframe = true;
        source.units.push_back(std::move(unit));
    }
    return source;
}

Source hevcSource(const bench::StreamRecipe& recipe, bool motion) {
    const auto stream = bench::encodeStream(recipe);
    Source source{recipe.name, motion ? Source::Kind::motion : Source::Kind::hevc, stream.sets, {}};
    for (const auto& picture : stream.pictures) source.units.push_back({picture.data, picture.keyframe});
    return source;
}

void pumpWhile(const std::function<bool()>& going) {
    while (going()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct Run {
    std::vector<double> latency; // per picture, ms; negative when never handed off
    std::vector<double> own;     // per recorded picture, ms inside the recorder's append
    std::int64_t movieBytes = -1;
};

// The recorder as the display path calls it, timed: its own share of the path, which a loaded
// machine's scheduling does not blur.
struct TimedSink final : MovieSampleSink {
    std::shared_ptr<ToviMovieRecorder> recorder;
    std::mutex lock;
    std::vector<double> times;
    void append(const Sample& sample, bool keyframe) override {
        const auto start = Clock::now();
        recorder->append(sample, keyframe);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard guard(lock);
        times.push_back(ms);
    }
};

// The stream's path at 60 pictures a second, with or without a recording running.
Run throughStream(const Source& source, const fs::path& folder, bool record) {
    Run run;
    VideoStream pictures;
    std::shared_ptr<ToviMovieRecorder> recorder;
    std::optional<MovieRecorder::Result> result;
    std::atomic<bool> finished{false};
    auto timed = std::make_shared<TimedSink>();
    if (record) {
        recorder = std::make_shared<ToviMovieRecorder>(folder);
        timed->recorder = recorder;
        pictures.setMovie(timed);
        recorder->begin(nullptr, [&](MovieRecorder::Result r) {
            result = std::move(r);
            finished = true;
        });
    }
    std::mutex lock;
    std::vector<std::pair<Seconds, Seconds>> handOffs;
    pictures.onHandOff = [&](Seconds called, Seconds handed, Seconds) {
        std::lock_guard guard(lock);
        handOffs.emplace_back(called, handed);
    };
    std::vector<std::pair<Seconds, std::size_t>> sent;
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    std::thread network([&] {
        if (source.kind != Source::Kind::proRes) pictures.apply(source.sets, source.kind == Source::Kind::motion);
        for (std::size_t i = 0; i < source.units.size(); ++i) {
            std::this_thread::sleep_until(start + picturePeriod * static_cast<int>(i));
            sent.emplace_back(uptime(), i);
            if (source.kind == Source::Kind::proRes) pictures.enqueueColor(source.units[i].data);
            else pictures.enqueue(source.units[i].data, source.units[i].keyframe, source.kind == Source::Kind::motion);
        }
        done = true;
    });
    pumpWhile([&] { return !done; });
    network.join();
    const auto settle = Clock::now();
    pumpWhile([&] { return Clock::now() - settle < std::chrono::milliseconds(500); });
    pictures.onHandOff = nullptr;
    if (recorder) {
        pictures.setMovie(nullptr);
        recorder->finish();
        run.own = timed->times;
        if (finished)
            if (const auto* path = std::get_if<fs::path>(&*result)) {
                run.movieBytes = static_cast<std::int64_t>(fs::file_size(*path));
                fs::remove(*path);
            }
    }
    run.latency.assign(source.units.size(), -1.0);
    std::lock_guard guard(lock);
    for (const auto& [called, handed] : handOffs) {
        const auto it = std::upper_bound(sent.begin(), sent.end(), called,
                                         [](Seconds t, const auto& entry) { return t < entry.first; });
        if (it != sent.begin()) run.latency[std::prev(it)->second] = (handed - called).count() * 1000.0;
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    int frames = 240, rounds = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(30, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "recorder-latency-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());

    std::vector<std::function<Source()>> sources = {
        [&] { return hevcSource({"1080p60 HEVC 4:2:0", 1920, 1080, AV_PIX_FMT_YUV420P, frames, 60}, false); },
        [&] { return hevcSource({"2160p HEVC 4:2:0", 3840, 2160, AV_PIX_FMT_YUV420P, frames, 60}, false); },
        [&] { return proResSource(1920, 1080, std::min(frames, 120)); },
        [&] { return hevcSource({"1080p motion 4:4:4 (to ProRes 4444)", 1920, 3240, AV_PIX_FMT_YUVJ420P, std::min(frames, 120), 60}, true); },
    };
    const char* names[] = {"1080p60 HEVC", "2160p HEVC", "ProRes", "motion"};
    std::printf("%u cores; %d rounds alternating, best per picture and side; sink call to hand-off, ms\n\n",
                std::thread::hardware_concurrency(), rounds);
    std::printf("| stream | pictures | no recording p50 / p95 | recording p50 / p95 | added (paired) p50 / p95 | recorder's own p50 / p95 | handed on without / with | movie MB/s |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (std::size_t s = 0; s < sources.size(); ++s) {
        if (!only.empty() && std::string(names[s]).find(only) == std::string::npos) continue;
        const Source source = sources[s]();
        if (source.units.empty()) {
            std::printf("| %s | encoder refused | | | | | | |\n", source.name.c_str());
            continue;
        }
        const std::size_t count = source.units.size();
        std::vector<double> off(count, -1.0), on(count, -1.0);
        std::int64_t bytes = -1;
        std::vector<double> own;
        for (int round = 0; round < rounds; ++round)
            for (bool record : {false, true}) {
                const Run run = throughStream(source, folder, record);
                auto& best = record ? on : off;
                for (std::size_t i = 0; i < count; ++i)
                    if (run.latency[i] >= 0) best[i] = best[i] < 0 ? run.latency[i] : std::min(best[i], run.latency[i]);
                if (record) bytes = std::max(bytes, run.movieBytes);
                own.insert(own.end(), run.own.begin(), run.own.end());
            }
        std::size_t first = 1;
        while (first < count && !source.units[first].keyframe && source.kind != Source::Kind::proRes) ++first;
        if (source.kind == Source::Kind::proRes) first = 0;
        std::vector<double> a, b, added;
        std::size_t handedOff = 0, handedOn = 0;
        for (std::size_t i = first; i < count; ++i) {
            if (off[i] >= 0) a.push_back(off[i]), ++handedOff;
            if (on[i] >= 0) b.push_back(on[i]), ++handedOn;
            if (off[i] >= 0 && on[i] >= 0) added.push_back(on[i] - off[i]);
        }
        const auto pa = percentiles(a), pb = percentiles(b), pd = percentiles(added), po = percentiles(own);
        const double seconds = static_cast<double>(count) / 60.0;
        std::printf("| %s | %zu | %.2f / %.2f | %.2f / %.2f | %+.2f / %+.2f | %.3f / %.3f | %zu / %zu | %.1f |\n",
                    source.name.c_str(), count - first, pa.p50, pa.p95, pb.p50, pb.p95, pd.p50, pd.p95, po.p50, po.p95,
                    handedOff, handedOn,
                    bytes > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
        std::fflush(stdout);
    }
    fs::remove_all(folder);
    return 0;
}
