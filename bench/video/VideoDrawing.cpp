// What drawing the picture costs: the app's video item (`VideoStream` + `HEVCDisplayView` in a
// Qt Quick window) against `ffplay` on the same recorded stream, in a window of the same size, in
// the same run, taking turns. Per player: pictures drawn per second and CPU per drawn picture
// (the player's process, all threads), over a measuring window after a warm-up; the machine's
// load beside each run. The app's runs also give a per-stage timeline of every drawn picture.
//
//   bench_VideoDrawing [--stream FILE.hevc] [--size 1920x1080] [--window 1280x720] [--rounds 3]
//                      [--warmup S] [--seconds S] [--threads N] [--no-ffplay]
//                      [--compare LABEL=BINARY]...
//   --compare runs another build of this program (e.g. before a change) as a further player in
//   the same turns, so before and after see the same load.
//   Needs an X server (e.g. `bash scripts/env/own-display.sh build/bench/bench_VideoDrawing`).
//   Without --stream it records the reference host's 60 fps stream (its synthetic desktop,
//   encoded as the host encodes it) of the given size.
//   --draw FILE is the app side's own run (a child process, so its CPU is its own).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include "bench/video/DrawTimeline.h"
#include "bench/video/Players.h"
#include "testing/HevcStream.h"
#include "video/DrawingBackend.h"
#include "video/HEVCDisplayView.h"
#include "video/VideoStream.h"

using namespace tovi;
using bench::Clock;
using bench::load;
using bench::median;
using bench::spawn;

namespace {

struct Options : bench::RunOptions { // the compared programs' --draw is run
    Options() { warmup = 2.0; }
    int windowWidth = 1280, windowHeight = 720;
    int threads = 0;
    std::string draw;
};

double cpuSeconds(const rusage& usage) {
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}


// --- The app's side: one run in this process.

int drawRun(const Options& o, int argc, char** argv) {
    const testing::HevcStream hevc = testing::splitHevc(testing::readFile(o.draw));
    if (hevc.pictures.empty())
        return 2;
    QGuiApplication app(argc, argv);
    DrawingBackend::pick(); // as the program draws
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(o.windowWidth, o.windowHeight);
    VideoStream stream;
    stream.setDecoderThreads(o.threads);
    auto* view = new HEVCDisplayView(window.contentItem());
    view->setSize(QSizeF(o.windowWidth, o.windowHeight));
    view->setStream(&stream);
    bench::DrawTimeline timeline(window, stream);
    window.show();

    std::atomic<bool> going{true}, keyframeWanted{false};
    std::atomic<std::uint64_t> keyframesSent{0};
    // A host answers a key-frame request with its parameter sets and a key frame: here the
    // recording starts again at its first picture.
    stream.setKeyframeRequest([&] { keyframeWanted = true; });
    std::thread network([&] {
        // As the session's network queue: at the stream's pace, never waiting for the display;
        // the recording loops from its first (key) picture.
        const auto start = Clock::now();
        std::size_t at = 0;
        for (int tick = 0; going; ++tick) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667) * tick);
            if (tick == 0 || keyframeWanted.exchange(false) || at == hevc.pictures.size()) {
                at = 0;
                stream.apply(hevc.sets, false);
                ++keyframesSent;
            }
            const auto& unit = hevc.pictures[at++];
            stream.enqueue(unit.data, unit.keyframe, false);
        }
    });

    rusage before{}, after{};
    std::uint64_t shownBefore = 0, swapsBefore = 0;
    Clock::time_point measureStart;
    QTimer::singleShot(static_cast<int>(o.warmup * 1000), [&] {
        getrusage(RUSAGE_SELF, &before);
        shownBefore = stream.counters().shown;
        swapsBefore = timeline.swaps();
        timeline.startRecording();
        measureStart = Clock::now();
    });
    QTimer::singleShot(static_cast<int>((o.warmup + o.seconds) * 1000), [&] {
        getrusage(RUSAGE_SELF, &after);
        const double wall = std::chrono::duration<double>(Clock::now() - measureStart).count();
        const auto shown = stream.counters().shown - shownBefore;
        const auto swaps = timeline.swaps() - swapsBefore;
        timeline.stopRecording();
        const auto queue = stream.queueCounters();
        std::printf("result drawn %llu swaps %llu wall %.3f cpu %.3f dropped %llu keyrequests %llu keyframes %llu\n",
                    static_cast<unsigned long long>(shown), static_cast<unsigned long long>(swaps), wall,
                    cpuSeconds(after) - cpuSeconds(before), static_cast<unsigned long long>(queue.dropped),
                    static_cast<unsigned long long>(queue.keyframeRequests),
                    static_cast<unsigned long long>(keyframesSent.load()));
        std::printf("timeline %s\n", timeline.summary().c_str());
        std::fflush(stdout);
        app.quit();
    });
    app.exec();
    going = false;
    network.join();
    return 0;
}

// --- Running the players.

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

struct AppFigures : bench::Figures {
    std::string timeline;
    std::string drops = "-"; // refused by the decode queue's bound / key-frame requests
};

AppFigures runApp(const Options& o, const std::string& self, const std::string& file) {
    AppFigures f;
    f.load = load();
    int out = -1;
    const pid_t pid =
        spawn({self, "--draw", file, "--window", std::to_string(o.windowWidth) + "x" + std::to_string(o.windowHeight),
               "--warmup", std::to_string(o.warmup), "--seconds", std::to_string(o.seconds), "--threads",
               std::to_string(o.threads)},
              out);
    const std::string text = readAll(out);
    int status = 0;
    waitpid(pid, &status, 0);
    unsigned long long drawn = 0, swaps = 0, dropped = 0, requests = 0;
    double wall = 0, cpu = 0;
    const auto at = text.find("result ");
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "result drawn %llu swaps %llu wall %lf cpu %lf dropped %llu keyrequests %llu",
                    &drawn, &swaps, &wall, &cpu, &dropped, &requests) != 6 ||
        drawn == 0) {
        std::fprintf(stderr, "app run failed:\n%s\n", text.c_str());
        return f;
    }
    f.perSecond = static_cast<double>(drawn) / wall;
    f.cpuPerPicture = cpu * 1000.0 / static_cast<double>(drawn);
    f.drops = std::to_string(dropped) + " / " + std::to_string(requests);
    f.cpuPercent = cpu * 100.0 / wall;
    const auto t = text.find("timeline ");
    if (t != std::string::npos)
        f.timeline = text.substr(t + 9, text.find('\n', t) - t - 9);
    f.ok = true;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (bench::takeRunOption(o, argc, argv, i))
            continue;
        if (!std::strcmp(argv[i], "--window") && more)
            bench::parseSize(argv[++i], o.windowWidth, o.windowHeight);
        else if (!std::strcmp(argv[i], "--threads") && more)
            o.threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--draw") && more)
            o.draw = argv[++i];
    }
    if (!o.draw.empty())
        return drawRun(o, argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X server: bash scripts/env/own-display.sh %s\n", argv[0]);
        return 2;
    }
    std::string file = o.stream;
    char folder[] = "/tmp/tovi-drawing-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    if (file.empty()) {
        file = std::string(folder) + "/host.hevc";
        // Enough for ffplay's single pass: its warm-up, the measuring window and a second spare.
        const int frames = static_cast<int>((o.warmup + o.seconds + 3.0) * 60.0);
        std::printf("recording the reference host's %dx%d 60 fps stream (%d pictures)...\n", o.width, o.height, frames);
        std::fflush(stdout);
        if (!bench::recordHostStream(o.width, o.height, frames, file))
            return 2;
    }
    // ffplay gets the same pictures in a container, so its clock counts the pictures it shows
    // (with the video as its master clock it drops none).
    const std::string contained = std::string(folder) + "/stream.mkv";
    const std::string remux = "ffmpeg -y -loglevel error -f hevc -framerate 60 -i '" + file + "' -c copy '" + contained + "'";
    if (o.ffplay && std::system(remux.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not put the stream into a container\n");
        return 2;
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 2;
    std::printf("stream %s, window %dx%d, %u cores, warm-up %.1f s, measured %.1f s per run, players in turn\n\n",
                file.c_str(), o.windowWidth, o.windowHeight, std::thread::hardware_concurrency(), o.warmup, o.seconds);
    std::printf("| round | player | load (1/5/15 min) | drawn/s | CPU %% | CPU ms per drawn picture | dropped / key-frame requests |\n|---|---|---|---|---|---|---|\n");
    o.apps.insert(o.apps.begin(), {"app", self});
    struct Player {
        std::string label;
        std::vector<double> rate, cpu;
        std::vector<std::string> timelines;
    };
    std::vector<Player> players;
    for (const auto& app : o.apps)
        players.push_back({app.first, {}, {}, {}});
    Player ffplay{"ffplay", {}, {}, {}};
    for (int round = 1; round <= o.rounds; ++round) {
        for (std::size_t i = 0; i < o.apps.size(); ++i) {
            const AppFigures app = runApp(o, o.apps[i].second, file);
            if (!app.ok)
                continue;
            std::printf("| %d | %s | %s | %.1f | %.0f | %.1f | %s |\n", round, players[i].label.c_str(), app.load.c_str(),
                        app.perSecond, app.cpuPercent, app.cpuPerPicture, app.drops.c_str());
            players[i].rate.push_back(app.perSecond);
            players[i].cpu.push_back(app.cpuPerPicture);
            players[i].timelines.push_back(app.timeline);
            std::fflush(stdout);
        }
        if (o.ffplay) {
            const bench::Figures ff = bench::runFfplay(contained, o.windowWidth, o.windowHeight, o.warmup, o.seconds);
            if (ff.ok) {
                std::printf("| %d | ffplay | %s | %.1f | %.0f | %.1f | - |\n", round, ff.load.c_str(), ff.perSecond,
                            ff.cpuPercent, ff.cpuPerPicture);
                ffplay.rate.push_back(ff.perSecond);
                ffplay.cpu.push_back(ff.cpuPerPicture);
            }
        }
        std::fflush(stdout);
    }
    std::printf("\nmedians:\n");
    for (const Player& p : players) {
        std::printf("  %s: %.1f drawn/s at %.1f ms CPU per picture", p.label.c_str(), median(p.rate), median(p.cpu));
        if (!ffplay.cpu.empty())
            std::printf(" (%.2f x ffplay's)", median(p.cpu) / median(ffplay.cpu));
        std::printf("\n");
    }
    if (!ffplay.cpu.empty())
        std::printf("  ffplay: %.1f drawn/s at %.1f ms CPU per picture\n", median(ffplay.rate), median(ffplay.cpu));
    std::printf("\ntimeline per drawn picture, ms p50 / p95 (%s):\n", bench::DrawTimeline::legend());
    for (const Player& p : players)
        for (std::size_t i = 0; i < p.timelines.size(); ++i)
            std::printf("  %s, round %zu: %s\n", p.label.c_str(), i + 1, p.timelines[i].c_str());
    // The recording and its container go with the run (pass --stream to keep one across runs).
    std::remove(contained.c_str());
    if (o.stream.empty())
        std::remove(file.c_str());
    rmdir(folder);
    return 0;
}
