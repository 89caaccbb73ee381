// What watching a Mac costs: the real stream screen (`tovi-stream`: the session object, the
// screen's QML, the display view) and the program's own window (`tovi-app-stream-player`: the
// program's windows and scene graph choice, paired through the host's link) showing the reference
// host's stream against ffplay on the very same pictures, in a window of the same size, in the
// same run, taking turns. The host plays a
// recording (`tovi-testhost --stream-file`) at 60 pictures a second, so neither player waits for
// an encoder. Per player: pictures drawn per second, CPU per drawn picture (the process, all
// threads) and resident memory, over a measuring window after a warm-up; the machine's load
// beside each run.
//
// Drawn pictures are counted alike: for the app the pictures its renderer took from the stream,
// for ffplay the pictures its clock advanced over less the ones it dropped; both read beside the
// process's CPU seconds.
//
//   bench_StreamScreenDrawing [--stream FILE.hevc] [--size 1920x1080] [--rounds 3] [--warmup S]
//                             [--seconds S] [--no-ffplay] [--no-program] [--hdr-pq|--hdr-hlg]
//                             [--compare LABEL=TOVI_STREAM]...
//   --compare runs another build of tovi-stream (e.g. before a change) as a further player in the
//   same turns. Needs an X server (`bash scripts/env/own-display.sh build/bench/bench_StreamScreenDrawing`)
//   and, for the anchor, the `ffmpeg` package (ffplay and ffmpeg); without it the anchor is skipped.
//   Without --stream it records the reference host's 60 fps stream of the given size (into the
//   --stream file when that does not exist yet, which is then kept), Main10 BT.2020 with the PQ or
//   HLG transfer with --hdr-pq or --hdr-hlg.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/video/Players.h"

using namespace tovi;
using namespace tovi::bench;

namespace {

using Options = RunOptions; // the compared programs are builds of tovi-stream

constexpr int windowWidth = 1280, windowHeight = 800; // StreamWindow.qml's size

struct Host {
    pid_t pid = -1;
    std::string address, pin, link;
};

constexpr const char* programLabel = "program";

// Waits up to `seconds` for `pattern` in the child's output; the first group, or empty.
std::string await(const ChildOutput& output, const std::regex& pattern, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::smatch match;
    while (Clock::now() < deadline) {
        const std::string text = output.text();
        if (std::regex_search(text, match, pattern))
            return match[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// The app's own report: time, pictures drawn, pictures handed to the slot, CPU seconds.
struct Report {
    double at = -1, cpu = 0;
    unsigned long long drawn = 0, handed = 0, frames = 0;
};

Report lastReport(const std::string& text) {
    Report r;
    const auto at = text.rfind("pictures at ");
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "pictures at %lf drawn %llu handed %llu cpu %lf frames %llu", &r.at, &r.drawn,
                    &r.handed, &r.cpu, &r.frames) < 4)
        r.at = -1;
    return r;
}

struct AppFigures : Figures {
    double handedPerSecond = 0; // pictures the decoder handed on (what the host delivered)
    double framesPerPicture = 0; // frames the window presented per drawn picture
};

AppFigures runApp(const Options& o, const std::string& label, const std::string& program, const Host& host,
                  const std::string& folder) {
    AppFigures f;
    f.load = load();
    int out = -1;
    std::vector<std::string> args{program, host.address, "--pin", host.pin, "--device-key", folder + "/device.key",
                                  "--report-pictures"};
    if (label == programLabel) {
        // A device of its own each run, paired through the link (the pairing is before the warm-up).
        static int run = 0;
        const std::string own = folder + "/program-" + std::to_string(++run);
        mkdir(own.c_str(), 0700);
        args = {program, host.link, "--folder", own, "--size",
                std::to_string(windowWidth) + "x" + std::to_string(windowHeight)};
    }
    const pid_t pid = spawn(args, out);
    if (pid < 0)
        return f;
    Report first, last;
    {
        ChildOutput output(out);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (lastReport(output.text()).drawn == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::duration<double>(o.warmup));
        first = lastReport(output.text());
        std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
        last = lastReport(output.text());
        f.residentMB = residentMegabytes(pid);
        stop(pid);
        if (first.at < 0 || last.drawn <= first.drawn)
            std::fprintf(stderr, "%s run failed:\n%s\n", program.c_str(), output.text().substr(0, 3000).c_str());
    }
    if (first.at < 0 || last.drawn <= first.drawn)
        return f;
    const double wall = last.at - first.at;
    const auto drawn = static_cast<double>(last.drawn - first.drawn);
    f.perSecond = drawn / wall;
    f.handedPerSecond = static_cast<double>(last.handed - first.handed) / wall;
    f.framesPerPicture = static_cast<double>(last.frames - first.frames) / drawn;
    f.cpuPerPicture = (last.cpu - first.cpu) * 1000.0 / drawn;
    f.cpuPercent = (last.cpu - first.cpu) * 100.0 / wall;
    f.ok = true;
    return f;
}

bool onPath(const char* program) {
    const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    bool withProgram = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-program")
            withProgram = false;
        else if (!takeRunOption(o, argc, argv, i))
            std::fprintf(stderr, "ignored: %s\n", argv[i]);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs an X server: bash scripts/env/own-display.sh %s\n", argv[0]);
        return 2;
    }
    if (o.ffplay && !(onPath("ffplay") && onPath("ffmpeg"))) {
        std::printf("ffplay or ffmpeg is missing (Debian package `ffmpeg`): the anchor is skipped\n");
        o.ffplay = false;
    }
    char folder[] = "/tmp/tovi-screen-drawing-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string dir = folder;
    // The app's settings and the tour's memory stay in the run's folder.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    // A person who watches every day has the tour behind them.
    mkdir((dir + "/config").c_str(), 0700);
    mkdir((dir + "/config/velnor").c_str(), 0700);
    if (FILE* settings = std::fopen((dir + "/config/velnor/tovi.ini").c_str(), "w")) {
        std::fputs("[General]\nVelnorTovi.tourSkipped=true\nVelnorTovi.tourSeen=touch,bar,settings,laptop\n", settings);
        std::fclose(settings);
    }
    // A stream named but not there yet is recorded into that file and kept for later runs.
    std::string file = o.stream;
    struct stat existing {};
    if (file.empty() || stat(file.c_str(), &existing) != 0) {
        if (file.empty())
            file = dir + "/host.hevc";
        const int frames = static_cast<int>((o.warmup + o.seconds + 3.0) * 60.0);
        std::printf("recording the reference host's %dx%d 60 fps stream (%d pictures)...\n", o.width, o.height, frames);
        std::fflush(stdout);
        if (!recordHostStream(o.width, o.height, frames, file, o.profile))
            return 2;
    }
    const std::string contained = dir + "/stream.mkv";
    const std::string remux = "ffmpeg -y -loglevel error -f hevc -framerate 60 -i '" + file + "' -c copy '" + contained + "'";
    if (o.ffplay && std::system(remux.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not put the stream into a container\n");
        return 2;
    }

    int hostOut = -1;
    Host host;
    host.pid = spawn({TOVI_BINARY_DIR "/testhost/tovi-testhost", "--listen", "127.0.0.1:0", "--open-door", "--state",
                      dir + "/host", "--stream-file", file, "--stream-rate", "60", "--size",
                      std::to_string(o.width) + "x" + std::to_string(o.height)},
                     hostOut);
    ChildOutput hostOutput(hostOut);
    const std::string port = await(hostOutput, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"), 10);
    host.pin = await(hostOutput, std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"), 10);
    host.link = await(hostOutput, std::regex(R"(pairing link: (\S+))"), 10);
    if (port.empty() || host.pin.empty() || host.link.empty()) {
        std::fprintf(stderr, "the reference host did not start:\n%s\n", hostOutput.text().c_str());
        stop(host.pid);
        return 2;
    }
    host.address = "127.0.0.1:" + port;

    std::printf("stream %s (%dx%d, 60/s from the host), window %dx%d, %u cores, warm-up %.1f s, measured %.1f s per run, "
                "players in turn\n\n",
                file.c_str(), o.width, o.height, windowWidth, windowHeight, std::thread::hardware_concurrency(), o.warmup,
                o.seconds);
    std::printf("| round | player | load (1/5/15 min) | drawn/s | handed/s | CPU %% | CPU ms per drawn picture | resident MB | frames per picture |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    o.apps.insert(o.apps.begin(), {"tovi-stream", TOVI_BINARY_DIR "/client/screens/stream/program/tovi-stream"});
    const std::string programPath = TOVI_BINARY_DIR "/bench/tovi-app-stream-player";
    if (withProgram && access(programPath.c_str(), X_OK) == 0)
        o.apps.insert(o.apps.begin() + 1, {programLabel, programPath});
    struct Player {
        std::string label;
        std::vector<double> rate, cpu, memory;
    };
    std::vector<Player> players;
    for (const auto& app : o.apps)
        players.push_back({app.first, {}, {}, {}});
    Player ffplay{"ffplay", {}, {}, {}};
    for (int round = 1; round <= o.rounds; ++round) {
        for (std::size_t i = 0; i < o.apps.size(); ++i) {
            const AppFigures app = runApp(o, o.apps[i].first, o.apps[i].second, host, dir);
            if (!app.ok)
                continue;
            std::printf("| %d | %s | %s | %.1f | %.1f | %.0f | %.1f | %.0f | %.2f |\n", round, players[i].label.c_str(),
                        app.load.c_str(), app.perSecond, app.handedPerSecond, app.cpuPercent, app.cpuPerPicture,
                        app.residentMB, app.framesPerPicture);
            players[i].rate.push_back(app.perSecond);
            players[i].cpu.push_back(app.cpuPerPicture);
            players[i].memory.push_back(app.residentMB);
            std::fflush(stdout);
        }
        if (o.ffplay) {
            const Figures ff = runFfplay(contained, windowWidth, windowHeight, o.warmup, o.seconds, 60, true);
            if (ff.ok) {
                std::printf("| %d | ffplay | %s | %.1f | - | %.0f | %.1f | %.0f | - |\n", round, ff.load.c_str(), ff.perSecond,
                            ff.cpuPercent, ff.cpuPerPicture, ff.residentMB);
                ffplay.rate.push_back(ff.perSecond);
                ffplay.cpu.push_back(ff.cpuPerPicture);
                ffplay.memory.push_back(ff.residentMB);
            }
        }
        std::fflush(stdout);
    }
    std::printf("\nmedians:\n");
    for (const Player& p : players) {
        std::printf("  %s: %.1f drawn/s at %.1f ms CPU per picture, %.0f MB", p.label.c_str(), median(p.rate),
                    median(p.cpu), median(p.memory));
        if (!ffplay.cpu.empty())
            std::printf(" (%.2f x ffplay's CPU, %.2f x its memory)", median(p.cpu) / median(ffplay.cpu),
                        median(p.memory) / median(ffplay.memory));
        std::printf("\n");
    }
    if (!ffplay.cpu.empty())
        std::printf("  ffplay: %.1f drawn/s at %.1f ms CPU per picture, %.0f MB\n", median(ffplay.rate),
                    median(ffplay.cpu), median(ffplay.memory));
    stop(host.pid);
    const std::string tidy = "rm -rf '" + dir + "'";
    if (std::system(tidy.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    return 0;
}
