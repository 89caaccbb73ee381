#pragma once

// What the drawing benchmarks share: the reference host's stream recorded as Annex B (what ffplay
// and `tovi-testhost --stream-file` read), child processes with their output, a process's CPU
// seconds, the machine's load, and one measured run of ffplay on a recording.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testhost/VideoSource.h"
#include "tovi/core/BigEndian.h"

namespace tovi::bench {

using Clock = std::chrono::steady_clock;

// The options both drawing benches take.
struct RunOptions {
    std::string stream; // a recording to play; none: the host's stream is recorded for the run
    int width = 1920, height = 1080;
    int rounds = 3;
    double warmup = 3.0, seconds = 8.0;
    bool ffplay = true;
    testhost::StreamProfile profile = testhost::StreamProfile::main; // of a recording made for the run
    std::vector<std::pair<std::string, std::string>> apps; // label, program (--compare LABEL=PROGRAM)
};

inline bool parseSize(const char* text, int& w, int& h) {
    return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0;
}

// Takes argv[i] (and its value, moving i on) when it is one of RunOptions'; false otherwise.
inline bool takeRunOption(RunOptions& o, int argc, char** argv, int& i) {
    const std::string name = argv[i];
    const bool more = i + 1 < argc;
    if (name == "--no-ffplay") {
        o.ffplay = false;
        return true;
    }
    if (name == "--hdr-pq" || name == "--hdr-hlg") { // a Main10 BT.2020 recording with that transfer
        o.profile = name == "--hdr-pq" ? testhost::StreamProfile::main10PQ : testhost::StreamProfile::main10HLG;
        return true;
    }
    if (!more)
        return false;
    const char* value = argv[i + 1];
    if (name == "--stream")
        o.stream = value;
    else if (name == "--size")
        parseSize(value, o.width, o.height);
    else if (name == "--rounds")
        o.rounds = std::max(1, std::atoi(value));
    else if (name == "--warmup")
        o.warmup = std::atof(value);
    else if (name == "--seconds")
        o.seconds = std::atof(value);
    else if (name == "--compare") {
        const std::string named = value;
        const auto eq = named.find('=');
        if (eq != std::string::npos)
            o.apps.emplace_back("app " + named.substr(0, eq), named.substr(eq + 1));
    } else
        return false;
    ++i;
    return true;
}

inline std::string load() {
    double one = 0, five = 0, fifteen = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) != 3)
            one = five = fifteen = 0;
        std::fclose(f);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", one, five, fifteen);
    return text;
}

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The reference host's 60 fps stream of its synthetic desktop, encoded as the host encodes it.
inline bool recordHostStream(int width, int height, int frames, const std::string& path,
                             testhost::StreamProfile profile = testhost::StreamProfile::main) {
    auto appendAnnexB = [](Bytes& out, ByteView unit) {
        static constexpr std::uint8_t startCode[] = {0, 0, 0, 1};
        out.insert(out.end(), std::begin(startCode), std::end(startCode));
        out.insert(out.end(), unit.begin(), unit.end());
    };
    testhost::VideoSource source;
    testhost::EncoderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = 60;
    settings.bitrate = 8'000'000;
    settings.profile = profile;
    std::string error;
    if (!source.configure(settings, error)) {
        std::fprintf(stderr, "no encoder: %s\n", error.c_str());
        return false;
    }
    Bytes out;
    for (int i = 0; i < frames; ++i) {
        auto next = source.next(1.7e9 + i / 60.0, 0);
        if (next.sets)
            for (const Bytes& set : next.sets->sets)
                appendAnnexB(out, set);
        if (!next.picture)
            continue;
        const Bytes& unit = next.picture->payload;
        for (std::size_t at = 0; at + 4 <= unit.size();) {
            const std::size_t length = readBigEndian<std::uint32_t>(unit, at);
            appendAnnexB(out, ByteView(unit).subspan(at + 4, length));
            at += 4 + length;
        }
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file.good();
}

// Starts `args` with stdout and stderr into one pipe, whose reading end goes to `out`.
inline pid_t spawn(const std::vector<std::string>& args, int& out) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    out = fds[0];
    return pid;
}

// A child's output as it comes, kept on a thread of its own (the last megabyte at most).
class ChildOutput {
public:
    explicit ChildOutput(int fd) : fd_(fd), reader_([this] {
        char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            std::lock_guard guard(lock_);
            text_.append(buffer, static_cast<std::size_t>(n));
            if (text_.size() > (1u << 20))
                text_.erase(0, text_.size() - (1u << 16));
        }
    }) {}
    ~ChildOutput() {
        reader_.join();
        close(fd_);
    }
    std::string text() const {
        std::lock_guard guard(lock_);
        return text_;
    }

private:
    int fd_;
    mutable std::mutex lock_;
    std::string text_;
    std::thread reader_;
};

inline void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int code = 0;
    waitpid(pid, &code, 0);
}

// User and system CPU seconds of a process, all threads; negative when it cannot be read.
inline double processCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the command: state is field 3; utime and stime are fields 14 and 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < stat.size()) {
        const auto end = stat.find(' ', at);
        fields.push_back(stat.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    if (fields.size() < 13)
        return -1;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

// A resident size in MB: the process's peak (VmHWM) or now (VmRSS); negative when unknown.
inline double residentMegabytes(pid_t pid, const char* field = "VmRSS:") {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return -1;
}

struct Figures {
    double perSecond = 0;     // pictures drawn per second
    double cpuPerPicture = 0; // milliseconds of CPU per drawn picture
    double cpuPercent = 0;
    double residentMB = 0;    // at the end of the measuring window
    std::string load;
    bool ok = false;
};

// ffplay's status line: the master clock (the shown picture's time) and the pictures it dropped.
struct FfplayStatus {
    double clock = -1;
    long drops = 0;
};

inline FfplayStatus lastFfplayStatus(const std::string& text) {
    FfplayStatus s;
    const auto end = text.rfind("fd=");
    if (end == std::string::npos)
        return s;
    auto begin = text.find_last_of("\r\n", end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    char kind[8] = {};
    double offset = 0;
    if (std::sscanf(text.c_str() + begin, "%lf %3s:%lf fd=%ld", &s.clock, kind, &offset, &s.drops) < 1)
        s.clock = -1;
    return s;
}

// ffplay showing `file` (a container at `rate` pictures a second) in a window of the given size:
// pictures shown (its clock's advance in pictures less the ones it dropped) and its CPU, over
// `seconds` after `warmup` counted from its first shown picture. `loop` plays the file round
// again (a recording shorter than the run).
inline Figures runFfplay(const std::string& file, int windowWidth, int windowHeight, double warmup, double seconds,
                         int rate = 60, bool loop = false) {
    Figures f;
    f.load = load();
    int out = -1;
    std::vector<std::string> args = {"ffplay", "-hide_banner", "-loglevel", "info", "-stats", "-an", "-sn",
                                     "-x", std::to_string(windowWidth), "-y", std::to_string(windowHeight),
                                     "-sync", "video"};
    if (loop)
        args.insert(args.end(), {"-loop", "0"});
    else
        args.push_back("-autoexit");
    args.insert(args.end(), {"-i", file});
    const pid_t pid = spawn(args, out);
    if (pid < 0)
        return f;
    double first = -1, last = -1, cpuFirst = -1, cpuLast = -1, wall = 0;
    FfplayStatus firstStatus, lastStatus;
    {
        ChildOutput output(out);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (lastFfplayStatus(output.text()).clock < 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
        firstStatus = lastFfplayStatus(output.text());
        cpuFirst = processCpu(pid);
        const auto start = Clock::now();
        // With a looping file the clock starts again at 0: add up its advances.
        double shown = 0, clock = firstStatus.clock;
        while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const FfplayStatus now = lastFfplayStatus(output.text());
            if (now.clock >= clock)
                shown += now.clock - clock;
            else if (now.clock >= 0)
                shown += now.clock; // round again from the start
            clock = now.clock;
        }
        lastStatus = lastFfplayStatus(output.text());
        cpuLast = processCpu(pid);
        f.residentMB = residentMegabytes(pid);
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        first = 0;
        last = shown;
        stop(pid);
        if (firstStatus.clock < 0 || last <= first || cpuFirst < 0 || cpuLast < 0)
            std::fprintf(stderr, "ffplay run failed:\n%s\n", output.text().substr(0, 2000).c_str());
    }
    if (firstStatus.clock < 0 || last <= first || cpuFirst < 0 || cpuLast < 0)
        return f;
    const double drawn = (last - first) * rate - static_cast<double>(lastStatus.drops - firstStatus.drops);
    f.perSecond = drawn / wall;
    f.cpuPerPicture = (cpuLast - cpuFirst) * 1000.0 / drawn;
    f.cpuPercent = (cpuLast - cpuFirst) * 100.0 / wall;
    f.ok = true;
    return f;
}

} // namespace tovi::bench
