// Start to first drawn window: the program against a minimal Qt Quick program on the same display
// and the same Qt. Each round starts, in turn, the minimal program, the program over fresh settings
// and device-key files, and the program over a store with one saved Mac (the order turns each
// round, so that neither side always follows the other). Every start is a fresh process, timed from
// its fork to the scene graph's report that its first frame was rendered and swapped (the
// qt.scenegraph.time.renderloop line, which every render loop prints after its swap, unless the
// loop's own log said that it skipped drawing that time): counted the same way for all three. Prints each start, the ratio to the minimal program of that round, the
// 1-minute load at the round's start, then the medians.
//   bench_StartToFirstWindow [ROUNDS] [--software] [--program PATH] [--libraries]
// (needs a display; --software starts all three with QT_QUICK_BACKEND=software; --program times
// another build of the program, an older one say, against the same minimal program; --libraries
// then also times the minimal program with the program's whole library set loaded first, which is
// the share of the program's start that its libraries alone take)

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "connect/DeviceIdentity.h"
#include "connect/KeyStore.h"
#include "connect/SavedMac.h"
#include "connect/store/SavedMacStore.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// CPU time the process has had so far, all its threads together (ms): the share of a start that a
// busy machine does not stretch.
double cpuOf(pid_t pid) {
    double ns = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double onCpu = 0;
        if (in >> onCpu) ns += onCpu;
    }
    return ns / 1e6;
}

double loadNow() {
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    return one;
}

struct Start {
    double ms = -1; // fork to the first frame
    double cpu = 0; // CPU by then
};

// Runs `argv` with `env` added until its first-frame line (ms -1 when it ended or said nothing of
// it within 20 s). The process is ended at once after.
Start timedStart(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return {};
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& ours) {
            return entry.compare(0, ours.find('=') + 1, ours, 0, ours.find('=') + 1) == 0;
        });
        if (!replaced) envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> args, envs;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envStrings) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);

    const auto started = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execve(args[0], args.data(), envs.data());
        std::_Exit(127);
    }
    ::close(err[1]);
    double ms = -1;
    double cpu = 0;
    std::string seen;
    bool skipped = false;
    const auto deadline = started + std::chrono::seconds(20);
    while (pid > 0 && ms < 0 && Clock::now() < deadline) {
        pollfd p{err[0], POLLIN, 0};
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0) break;
        char buffer[4096];
        const auto n = ::read(err[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
        // Line by line: "frame rendered" (basic and threaded loops) or "Frame rendered" (software)
        // counts unless the render loop said that this round skipped drawing (a window that was
        // not ready yet).
        for (auto end = seen.find('\n'); end != std::string::npos && ms < 0; end = seen.find('\n')) {
            const std::string line = seen.substr(0, end);
            seen.erase(0, end + 1);
            if (line.find("skipping render") != std::string::npos) skipped = true;
            else if (line.find("rame rendered") != std::string::npos && !std::exchange(skipped, false)) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                cpu = cpuOf(pid);
            }
        }
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(err[0]);
    return {ms, cpu};
}

// A folder as a person's first start finds it: nothing there yet.
fs::path freshFolder(const fs::path& under, const std::string& name) {
    const auto folder = under / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// A folder as a later start finds it: this computer's key and one paired Mac.
fs::path savedFolder(const fs::path& under) {
    using namespace tovi;
    const auto folder = freshFolder(under, "saved");
    DeviceIdentity(std::make_shared<FileKeyStore>((folder / "device.key").string())).loadOrCreate();
    SavedMacStore store(QString::fromStdString((folder / "settings.conf").string()));
    const Bytes pin(32, 0x5A);
    SavedMac mac;
    mac.macID = MacID::make(pin);
    mac.fingerprint = Base64URL::encode(pin);
    mac.name = "Studio";
    mac.bonjourName = "Studio";
    mac.recognitionKey = Base64URL::encode(Bytes(32, 0x5B));
    mac.remotePort = 7455;
    mac.addresses = {MacAddress{"10.99.0.1", std::nullopt, std::string(MacAddress::lan), ""}};
    mac.pairedAt = 1000;
    mac.method = std::string(SavedMac::methodCode);
    store.updateSavedMacs([&](const std::vector<SavedMac>&) { return std::optional(std::vector{mac}); });
    return folder;
}

// The shared objects the dynamic loader maps for `program`, as their paths (the loader lists them
// and stops before the program runs).
std::string librariesOf(const std::string& program) {
    const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + program + "'";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return {};
    std::string list;
    char line[1024];
    while (std::fgets(line, sizeof line, out)) {
        const std::string entry = line;
        const auto arrow = entry.find("=> /");
        if (arrow == std::string::npos) continue;
        const auto path = entry.substr(arrow + 3, entry.find(' ', arrow + 3) - arrow - 3);
        list += (list.empty() ? "" : ":") + path;
    }
    ::pclose(out);
    return list;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fputs("bench_StartToFirstWindow needs a display\n", stderr);
        return 2;
    }
    int rounds = 5;
    bool software = false;
    bool libraries = false;
    std::string program = TOVI_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--software") == 0) software = true;
        else if (std::strcmp(argv[i], "--libraries") == 0) libraries = true;
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) program = argv[++i];
        else rounds = std::max(3, std::atoi(argv[i]));
    }
    const fs::path work = fs::temp_directory_path() / ("tovi-first-window-" + std::to_string(::getpid()));
    fs::create_directories(work / "runtime");
    fs::permissions(work / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // Hand-over sockets of the program go to a runtime folder of the bench's own.
    std::vector<std::string> env = {"QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true;qt.scenegraph.renderloop.debug=true",
                                    "XDG_RUNTIME_DIR=" + (work / "runtime").string()};
    if (software) env.push_back("QT_QUICK_BACKEND=software");

    const auto start = [&](int kind) {
        if (kind == 0) return timedStart({TOVI_MINIMAL}, env);
        const auto folder = kind == 1 ? freshFolder(work, "fresh") : savedFolder(work);
        return timedStart({program, "--settings", (folder / "settings.conf").string(), "--device-key",
                           (folder / "device.key").string()},
                          env);
    };
    const std::array<const char*, 3> names = {"minimal", "fresh", "saved"};
    std::array<std::vector<double>, 3> times, cpus;
    std::vector<double> freshRatios, savedRatios;
    std::printf("%s: %s scene graph; start to first drawn window, ms (CPU of all threads by then, ms)\n",
                program.c_str(), software ? "software" : "default");
    std::printf("round  load1        minimal           fresh  (ratio)           saved  (ratio)\n");
    for (int round = 0; round < rounds; ++round) {
        const double load = loadNow();
        std::array<Start, 3> got{};
        for (int step = 0; step < 3; ++step) {
            const auto kind = static_cast<std::size_t>((step + round) % 3);
            got[kind] = start(static_cast<int>(kind));
            if (got[kind].ms < 0) {
                std::fprintf(stderr, "round %d: %s drew no window\n", round + 1, names[kind]);
                fs::remove_all(work);
                return 1;
            }
            ::usleep(300'000);
        }
        for (std::size_t k = 0; k < 3; ++k) {
            times[k].push_back(got[k].ms);
            cpus[k].push_back(got[k].cpu);
        }
        freshRatios.push_back(got[1].ms / got[0].ms);
        savedRatios.push_back(got[2].ms / got[0].ms);
        std::printf("%5d  %5.2f  %7.1f (%5.1f) %7.1f (%5.1f) (%4.2fx) %7.1f (%5.1f) (%4.2fx)\n", round + 1, load,
                    got[0].ms, got[0].cpu, got[1].ms, got[1].cpu, freshRatios.back(), got[2].ms, got[2].cpu,
                    savedRatios.back());
        std::fflush(stdout);
    }
    std::printf("median %5.2f  %7.1f (%5.1f) %7.1f (%5.1f) (%4.2fx) %7.1f (%5.1f) (%4.2fx)   ratios: median of the rounds' own\n",
                loadNow(), median(times[0]), median(cpus[0]), median(times[1]), median(cpus[1]), median(freshRatios),
                median(times[2]), median(cpus[2]), median(savedRatios));
    if (libraries) {
        // What the program's library set alone costs: the minimal program with all of it loaded
        // first, against the plain one, alternating.
        auto preloaded = env;
        preloaded.push_back("LD_PRELOAD=" + librariesOf(program));
        std::vector<double> plain, loaded, plainCpu, loadedCpu, ratios;
        for (int round = 0; round < rounds; ++round) {
            const bool first = round % 2 == 0;
            const Start a = timedStart({TOVI_MINIMAL}, first ? env : preloaded);
            ::usleep(300'000);
            const Start b = timedStart({TOVI_MINIMAL}, first ? preloaded : env);
            ::usleep(300'000);
            const Start& bare = first ? a : b;
            const Start& with = first ? b : a;
            if (bare.ms < 0 || with.ms < 0) break;
            plain.push_back(bare.ms);
            plainCpu.push_back(bare.cpu);
            loaded.push_back(with.ms);
            loadedCpu.push_back(with.cpu);
            ratios.push_back(with.ms / bare.ms);
        }
        if (!plain.empty())
            std::printf("minimal %7.1f (%5.1f), with the program's libraries loaded first %7.1f (%5.1f) (%4.2fx)   medians\n",
                        median(plain), median(plainCpu), median(loaded), median(loadedCpu), median(ratios));
    }
    fs::remove_all(work);
    return 0;
}
