// A hostile Mac against the program itself: the reference host plays one scenario per case (picture
// bombs, long window lists, menu-bar floods) at the real window, paired with the keyboard; and a
// screen-mirror sharer whose pictures declare 8192 x 8192 at the window's mirror viewer. Each case
// must leave the program's peak resident size bounded and its size afterwards near where it was,
// the program back to idle soon after the last message, its main loop answering (a second start
// hands over to it, which only the running main loop can answer), and SIGTERM ending it with
// status 0 within 3 s.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/Program.h"
#include "KeyboardConfirm.h"
#include "tovi/core/Base64.h"
#include "tovi/core/StreamMessageKind.h"
#include "tovi/core/Wire.h"
#include "tovi/session/CursorShapeBlob.h"
#include "tovi/session/ImageBlob.h"
#include "tovi/session/WindowList.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using K = StreamMessageKind;
using Clock = std::chrono::steady_clock;

// What a case may cost the program at most.
constexpr double peakGrowthMB = 300;   // resident size above the connected program's, at its peak
constexpr double keptGrowthMB = 120;   // and once the case is over
constexpr double idleCores = 0.2;      // CPU over the idle window above the program's own before, in cores
constexpr double quietSeconds = 2.5;   // before the scenario's first message: the program's own CPU
constexpr double answerSeconds = 2.5;  // a second start's hand-over (one that waits for no answer takes 3 s)
constexpr double stopSeconds = 3.0;    // SIGTERM to exit

Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}
Bytes picture(const char* name) { return fileBytes(fs::path(TOVI_SOURCE_DIR) / "fuzz/corpus/HostPicture" / name); }

// The text bomb with another ancillary text type in place of tEXt.
Bytes textBomb(const char* type) {
    auto bytes = picture("png-text-bomb");
    std::copy_n(type, 4, bytes.begin() + 37);
    return bytes;
}

Json send(double at, K kind, const Bytes& payload, int repeat = 1, double every = 0) {
    Json action{{"at", at}, {"send", std::string(name(kind))}, {"base64", Base64::encode(payload)}};
    if (repeat > 1) action["repeat"] = repeat;
    if (every > 0) action["every"] = every;
    return action;
}

Bytes windows(int count, int from) {
    WindowList list;
    list.macName = "Hostile";
    list.active = StreamSource::desktop();
    for (int i = 0; i < count; ++i)
        list.windows.push_back({static_cast<std::uint32_t>(from + i), "Window " + std::to_string(from + i),
                                "App " + std::to_string(i % 40), "app." + std::to_string(i % 40), 800, 600});
    return Wire::encode(list);
}

// The 276-byte PNG whose text chunk declares ~1.9 GB (and its zTXt and iTXt forms), as every picture kind.
Json pictureBombs() {
    Json actions = Json::array();
    double at = 0.5;
    for (const char* type : {"tEXt", "zTXt", "iTXt"}) {
        const auto bomb = textBomb(type);
        actions.push_back(send(at, K::appIcon, ImageBlob::encodeIcon("app.bomb", bomb), 30, 0.02));
        actions.push_back(send(at, K::cursorShape, CursorShapeBlob::encode(0, 0, 16, 16, bomb), 30, 0.02));
        actions.push_back(send(at, K::toviDisplayPreview, ImageBlob::encodeDisplayPreview(1, bomb), 30, 0.02));
        actions.push_back(send(at, K::toviClipboardImage, [&] {
            Bytes payload{1}; // PNG
            payload.insert(payload.end(), bomb.begin(), bomb.end());
            return payload;
        }(), 10, 0.05));
        actions.push_back(send(at, K::thumbnail, ImageBlob::encodeThumbnail(1, bomb), 30, 0.02));
        at += 0.8;
    }
    return actions;
}

// Four window lists of 5,000 windows, each with other windows.
Json windowLists() {
    Json actions = Json::array();
    for (int round = 0; round < 4; ++round) actions.push_back(send(0.5 + round * 0.4, K::windowList, windows(5000, 1 + round * 1000)));
    return actions;
}

// 5,000 menu-bar versions of 32 menus 0.8 ms apart, each renaming one menu, then answers of 5,000 items.
Json menuFlood() {
    Json actions = Json::array();
    for (int version = 2; version < 5002; ++version) {
        Json menus = Json::array();
        for (int m = 0; m < 32; ++m)
            menus.push_back({{"id", std::to_string(m + 1)},
                             {"title", "Menu " + std::to_string(m) + (m == version % 32 ? " " + std::to_string(version) : "")}});
        actions.push_back({{"at", 0.5 + version * 0.0008}, {"send", "macMenu"},
                           {"json", {{"version", version}, {"app", "Flood"}, {"menus", menus}}}});
    }
    Json items = Json::array();
    for (int i = 0; i < 5000; ++i) items.push_back({{"id", "1." + std::to_string(i)}, {"title", std::string(200, 'm')}});
    actions.push_back({{"at", 4.6}, {"send", "macMenu"}, {"json", {{"version", 5001}, {"answering", 1}, {"items", items}}},
                       {"repeat", 20}, {"every", 0.05}});
    return actions;
}

struct Case {
    std::string name;
    std::function<Json()> actions;
};
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// The program's resident size now and at its peak, in MB.
struct Usage {
    double residentMB = 0, peakMB = 0;
};
Usage usage(pid_t pid) {
    Usage out;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) out.residentMB = std::stod(line.substr(6)) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) out.peakMB = std::stod(line.substr(6)) / 1024;
    }
    return out;
}
// CPU seconds of each of the program's threads, by name. The software rasteriser's threads
// ("llvmpipe-N") draw every picture the Mac streams, whatever the case did: left out of the sums.
std::map<std::string, double> threadSeconds(pid_t pid) {
    std::map<std::string, double> out;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; fields >> field && i <= 15; ++i)
            if (i == 14 || i == 15) ticks += std::stod(field);
        out[text.substr(open + 1, close - open - 1)] += ticks / double(::sysconf(_SC_CLK_TCK));
    }
    return out;
}
bool drawing(const std::string& thread) { return thread.rfind("llvmpipe", 0) == 0; }
// The program's own work between two readings, in cores: every thread but the rasteriser's.
double working(const std::map<std::string, double>& from, const std::map<std::string, double>& to, double seconds) {
    double used = 0;
    for (const auto& [name, cpu] : to) {
        if (drawing(name)) continue;
        const auto before = from.find(name);
        used += cpu - (before == from.end() ? 0 : before->second);
    }
    return used / seconds;
}
// The busiest threads between two readings, for the log.
std::string busiest(const std::map<std::string, double>& from, const std::map<std::string, double>& to, double seconds) {
    std::vector<std::pair<double, std::string>> used;
    for (const auto& [name, cpu] : to) {
        if (drawing(name)) continue;
        const auto before = from.find(name);
        used.emplace_back((cpu - (before == from.end() ? 0 : before->second)) / seconds, name);
    }
    std::sort(used.rbegin(), used.rend());
    std::string out;
    for (std::size_t i = 0; i < used.size() && i < 4; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%s%s %.2f", i ? ", " : "", used[i].second.c_str(), used[i].first);
        out += line;
    }
    return out;
}

void resetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

struct ProgramHostile : ::testing::TestWithParam<Case> {
    fs::path folder = fs::temp_directory_path() / ("tovi-program-hostile-" + std::to_string(::getpid()));
    // TOVI_HOSTILE_PROGRAM measures another build's program the same way.
    std::string appPath = std::getenv("TOVI_HOSTILE_PROGRAM") ? std::getenv("TOVI_HOSTILE_PROGRAM")
                                                              : std::string(TOVI_BINARY_DIR) + "/client/app/program/velnor-tovi-remote";
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        fs::remove_all(folder);
        fs::create_directories(folder / "runtime");
        ::chmod((folder / "runtime").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Where the program runs: directly, or through a launcher such as `ip netns exec NAME`.
    std::string launcher;
    std::vector<std::string> launcherArguments;
    testing::Program program(std::vector<std::string> arguments) {
        if (launcher.empty()) return testing::Program(std::move(arguments), appPath);
        arguments.insert(arguments.begin(), appPath);
        arguments.insert(arguments.begin(), launcherArguments.begin(), launcherArguments.end());
        return testing::Program(std::move(arguments), launcher);
    }
    // A second start of the same profile (with these arguments): seconds until it handed over and
    // ended (none: it did not).
    std::optional<double> secondStart(std::vector<std::string> extra = {}) {
        const auto started = Clock::now();
        extra.insert(extra.begin(), {"--settings", (folder / "app.conf").string()});
        auto second = program(std::move(extra));
        const auto status = second.finish(5);
        if (!status) return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

    // The program's own size and CPU, before the case's first message.
    struct Baseline {
        Usage before;
        double quiet = 0;
        std::map<std::string, double> threads; // from here on the case runs
        Clock::time_point at;
    };
    Baseline baseline(pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto quietFrom = threadSeconds(pid);
        const auto quietStart = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        Baseline out{usage(pid), 0, threadSeconds(pid), Clock::now()};
        out.quiet = working(quietFrom, out.threads, std::chrono::duration<double>(out.at - quietStart).count());
        resetPeak(pid);
        return out;
    }
    // Once the case is over: the program back to idle within 2 s, its peak and kept size, a second
    // start answered, and SIGTERM ending it.
    void holds(testing::Program& app, const Baseline& base, const std::string& name, std::size_t messages,
               const std::function<void()>& drain) {
        const auto threadsFrom = threadSeconds(app.pid());
        const auto idleStart = Clock::now();
        const double during = working(base.threads, threadsFrom, std::chrono::duration<double>(idleStart - base.at).count());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        drain();
        const auto idleTo = usage(app.pid());
        const double idleSeconds = std::chrono::duration<double>(Clock::now() - idleStart).count();
        const auto threadsTo = threadSeconds(app.pid());
        const double idle = working(threadsFrom, threadsTo, idleSeconds);
        const auto threads = busiest(threadsFrom, threadsTo, idleSeconds);
        const auto answered = secondStart();

        const auto stopAt = Clock::now();
        const auto status = app.stop();
        const double stopTook = std::chrono::duration<double>(Clock::now() - stopAt).count();

        std::printf("program hostile %-12s %5zu messages: peak +%.0f MB, after +%.0f MB, cores %.2f before, %.2f during, "
                    "%.2f after, second start %s, SIGTERM to exit %.2f s (status %d)\n",
                    name.c_str(), messages, idleTo.peakMB - base.before.residentMB,
                    idleTo.residentMB - base.before.residentMB, base.quiet, during, idle,
                    answered ? (std::to_string(*answered) + " s").c_str() : "unanswered", stopTook, status.value_or(-1));
        EXPECT_LE(idleTo.peakMB - base.before.residentMB, peakGrowthMB) << "peak resident size while the peer misbehaved";
        EXPECT_LE(idleTo.residentMB - base.before.residentMB, keptGrowthMB) << "resident size once it is over";
        EXPECT_LE(idle - base.quiet, idleCores) << "the program did not settle; busiest threads: " << threads;
        ASSERT_TRUE(answered) << "the running program did not answer a second start";
        EXPECT_LE(*answered, answerSeconds);
        EXPECT_EQ(status, std::optional<int>(0));
        EXPECT_LE(stopTook, stopSeconds);
    }
};

TEST_P(ProgramHostile, TheProgramHolds) {
    const auto& c = GetParam();
    auto actions = c.actions();
    double last = 0;
    for (auto& action : actions) {
        action["at"] = action["at"].get<double>() + quietSeconds;
        const double every = action.value("every", 0.0) * (action.value("repeat", 1) - 1);
        last = std::max(last, action["at"].get<double>() + every);
    }
    const auto scenario = folder / "scenario.json";
    std::ofstream(scenario) << Json{{"actions", actions}}.dump();

    testing::Program host({"--listen", "127.0.0.1:0", "--no-bonjour", "--size", "640x400", "--fps", "15", "--state",
                           (folder / "host").string(), "--scenario", scenario.string()});
    const auto link = host.await(std::regex(R"(pairing link: (\S+))"));
    ASSERT_TRUE(link) << "the host started";
    testing::Program app({"--settings", (folder / "app.conf").string(), "--device-key", (folder / "device.key").string(),
                          (*link)[1].str()},
                         appPath);
    ASSERT_TRUE(testing::confirmLinkByKeyboard());
    const auto hello = host.await(std::regex(R"(connection (\d+): hello from)"));
    ASSERT_TRUE(hello) << "the program paired and connected";
    const auto helloAt = Clock::now();
    const auto since = [&helloAt] { return std::chrono::duration<double>(Clock::now() - helloAt).count(); };

    // The connected program's own size and CPU (it draws the Mac's picture), before the scenario's
    // first message.
    const auto base = baseline(app.pid());

    // Settled: from a second after the last message, the program is back to idle.
    while (since() < last + 1.0) {
        host.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    holds(app, base, c.name, actions.size(), [&] { host.drain(); });
}

std::string ipTool() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

// A network namespace whose loopback carries a VPN address (the mirror viewer dials only those),
// gone with the test.
struct Namespace {
    std::string name, ip = ipTool();
    bool made = false;
    explicit Namespace(std::string named, const char* address) : name(std::move(named)) {
        if (ip.empty()) return;
        const std::string make = ip + " netns add " + name + " && " + ip + " -n " + name + " link set lo up && " + ip + " -n " +
                                 name + " addr add " + address + "/32 dev lo";
        made = std::system((make + " 2>/dev/null").c_str()) == 0;
    }
    ~Namespace() {
        if (made) [[maybe_unused]] const int status = std::system((ip + " netns del " + name + " 2>/dev/null").c_str());
    }
};

// A sharer whose every picture is an HEVC still declaring 8192 x 8192 (a flat picture: each body
// a few kilobytes), watched three times over from the window's mirror viewer: each run ends with
// the size's status line before any decoder sees the picture.
TEST_F(ProgramHostile, TheMirrorViewerHoldsAgainstHugePictures) {
    if (::getuid() != 0) GTEST_SKIP() << "network namespaces need root";
    ::signal(SIGPIPE, SIG_IGN);
    constexpr const char* address = "100.64.0.9";
    Namespace space("tvhostile" + std::to_string(::getpid() % 100000), address);
    if (!space.made) GTEST_SKIP() << "cannot make a network namespace";
    launcher = space.ip;
    launcherArguments = {"netns", "exec", space.name};

    auto app = program({"--settings", (folder / "app.conf").string(), "--device-key", (folder / "device.key").string()});
    ASSERT_EQ(std::system("timeout 30 xdotool search --sync --onlyvisible --name '^Velnor Tovi$' >/dev/null"), 0);
    const auto base = baseline(app.pid());

    testing::Program sender({"netns", "exec", space.name, std::string(TOVI_BINARY_DIR) + "/testhost/mirror/tovi-mirror-sender",
                             "--size", "8192x8192", "--fps", "2", "--share", address},
                            space.ip, true);
    const auto shown = sender.await(std::regex(R"(viewing code: (\S+))"));
    ASSERT_TRUE(shown) << "the sender waits";
    const std::string link = "velnortovi:" + std::regex_replace((*shown)[1].str(), std::regex(R"(\|)"), "%7C");
    constexpr int runs = 3;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        if (run > 0) {
            sender.say("restart"); // the sharer takes the next viewer
            ASSERT_TRUE(sender.await(std::regex("done: restart")));
        }
        ASSERT_TRUE(secondStart({link})) << "the viewing link is handed over";
        ASSERT_TRUE(sender.await(std::regex("^linked")));
        if (run == 0) {
            const auto bytes = sender.await(std::regex(R"(picture bytes: (\d+))"));
            ASSERT_TRUE(bytes);
            std::printf("the sharer's 8192 x 8192 picture: %s bytes\n", (*bytes)[1].str().c_str());
            EXPECT_LT(std::stol((*bytes)[1].str()), 512 * 1024) << "a small body";
        }
        EXPECT_TRUE(app.await(std::regex("the broadcast ended: 影格大小無效"))) << "the viewer says why";
    }
    holds(app, base, "mirror", runs, [&] {
        app.drain();
        sender.drain();
    });
}

INSTANTIATE_TEST_SUITE_P(Hostile, ProgramHostile,
                         ::testing::Values(Case{"pictureBombs", pictureBombs}, Case{"windowLists", windowLists},
                                           Case{"menuFlood", menuFlood}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
} // namespace tovi
