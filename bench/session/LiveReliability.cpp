// The live session's reliability figures against the reference host on loopback (a plain
// program, run by hand): how far from the liveness bound a silent host is declared lost, and
// whether a session reconnects on its own after each of 20 host restarts (a quit with its
// goodbye and a hard kill, in turn). Prints one line per try and a summary.
//
//   bench_LiveReliability [--losses N] [--restarts N]

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "connect/KeyStore.h"
#include "session/StreamClient.h"
#include "support/Program.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/RemoteKey.h"

namespace {

using namespace tovi;

// Holds one device key, generated with the object and lost with it. Each dial() makes a new store,
// so a new client gets a new key, while reconnects of the same client keep theirs.
class MemoryKeys final : public KeyStore {
public:
    KeyHandle key = *RemoteKey::generate();
    std::int32_t call(Mode mode, KeyHandle* out) override {
        // A probe only learns that a key can be had; every other mode hands out the same key, so
        // creating and loading agree.
        if (mode != Mode::probe && out) *out = key;
        return ToviKeyStatusSuccess;
    }
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Drives the Qt event loop on this thread until done() holds or the time is up. AllEvents does not
// wait for events, so done() is polled without a break and the measured times are not rounded to a
// timer.
bool spinUntil(const std::function<bool()>& done, double seconds) {
    const double deadline = now() + seconds;
    while (!done() && now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a change in the last pass counts as success.
    return done();
}

// One host process and one client, with the port and key that startHost() reads from the host's
// output and dial() then uses. The client is declared last and so destroyed first, before its
// host.
struct Bench {
    std::string folder = (std::filesystem::temp_directory_path() / ("tovi-live-bench-" + std::to_string(::getpid()))).string();
    std::string hostPath = std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost";
    std::unique_ptr<testing::Program> host;
    // With 0 the system picks a free port; startHost() stores the real one here, so the next start
    // listens on the same port unless this is set back to 0.
    std::uint16_t port = 0;
    Bytes key;
    std::unique_ptr<StreamClient> client;

    bool startHost(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--listen", "127.0.0.1:" + std::to_string(port), "--no-bonjour", "--open-door",
                                           "--size", "160x96", "--fps", "10", "--state", folder + "/state"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<testing::Program>(arguments, hostPath);
        const auto listening = host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        // 43 characters are 32 bytes in Base64URL without padding.
        const auto printed = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        if (!listening || !printed) return false;
        port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
        key = *Base64URL::decode((*printed)[1].str());
        return true;
    }
    // Replaces the client and starts connecting; callers wait for connected() themselves. The
    // saved Mac carries the host's key and shares its macID with the found row, and both are set
    // before connectTo().
    void dial() {
        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<MemoryKeys>());
        environment.settingsFile = folder + "/tovi.conf";
        client = std::make_unique<StreamClient>(std::move(environment));
        SavedMac saved;
        saved.macID = "mac-1";
        saved.name = "Test Mac";
        saved.fingerprint = Base64URL::encode(key);
        client->setSavedMacs({saved});
        FoundMac row;
        row.name = "Test Mac";
        row.endpoint = net::Endpoint{"127.0.0.1", port};
        row.macID = "mac-1";
        row.door = DiscoveryPolicy::HomeDoor::open;
        client->setMacs({row});
        client->connectTo(row);
    }
};

} // namespace

int main(int argc, char** argv) {
    int losses = 5, restarts = 20;
    // Options are read in pairs, so a last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--losses") losses = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--restarts") restarts = std::atoi(argv[i + 1]);
    }
    QCoreApplication app(argc, argv);
    Bench bench;
    std::filesystem::create_directories(bench.folder);

    // Loss: the host falls silent 1 s into each session; the bound is 6 s of silence.
    std::vector<double> offsets;
    for (int i = 0; i < losses; ++i) {
        bench.client.reset();
        // A free port and an empty state folder keep each try apart from the host before it.
        bench.port = 0;
        std::filesystem::remove_all(bench.folder + "/state");
        if (!bench.startHost({"--silent-after", "1"})) return 1;
        bench.dial();
        if (!spinUntil([&] { return bench.client->connected(); }, 10)) return 1;
        // The start of the silence is reckoned from when the connection is seen here. Connected at
        // 10.0 gives 11.0; a loss declared at 17.2 is then an offset of 0.2 s, and a negative
        // offset means before the bound.
        const double silentFrom = now() + 1.0;
        spinUntil([&] { return !bench.client->connected(); }, 15);
        const double offset = now() - silentFrom - 6.0;
        offsets.push_back(offset);
        std::printf("loss %d: declared %.3f s after the 6 s bound\n", i + 1, offset);
        bench.host.reset();
    }

    // Restarts: the same Mac (key and port) comes back after it quit or was killed.
    bench.client.reset();
    bench.port = 0;
    std::filesystem::remove_all(bench.folder + "/state");
    if (!bench.startHost()) return 1;
    bench.dial();
    if (!spinUntil([&] { return bench.client->connected(); }, 10)) return 1;
    int reconnected = 0;
    std::vector<double> times;
    // dial() is not called again in this loop: the same client has to find its way back alone.
    for (int i = 0; i < restarts; ++i) {
        const bool quit = i % 2 == 0;
        if (quit) bench.host->stop();
        else bench.host.reset(); // SIGKILL: no goodbye, the socket just closes
        // The drop must be seen first, or the wait for the reconnect could be met by the old
        // connection.
        spinUntil([&] { return !bench.client->connected(); }, 10);
        // The time runs from the noticed drop, so it includes starting the new host process.
        const double down = now();
        if (!bench.startHost()) return 1;
        const bool back = spinUntil([&] { return bench.client->connected(); }, 30);
        reconnected += back;
        times.push_back(now() - down);
        std::printf("restart %d (%s): %s after %.2f s\n", i + 1, quit ? "quit" : "killed",
                    back ? "reconnected" : "NOT reconnected", now() - down);
    }
    // With no tries both iterators are the end, so they are read only when offsets has values.
    auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
    std::sort(times.begin(), times.end());
    std::printf("loss detection: %zu tries, %.3f to %.3f s from the bound (goal within +-0.5 s)\n", offsets.size(),
                offsets.empty() ? 0 : *low, offsets.empty() ? 0 : *high);
    std::printf("reconnect after a host restart: %d of %d, median %.2f s, worst %.2f s\n", reconnected, restarts,
                times.empty() ? 0 : times[times.size() / 2], times.empty() ? 0 : times.back());
    bench.client.reset();
    bench.host.reset();
    std::filesystem::remove_all(bench.folder);
    // The loss offsets are printed but do not affect the exit status.
    return reconnected == restarts ? 0 : 1;
}
