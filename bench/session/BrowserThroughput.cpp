// File-browser throughput on loopback against the file channel's: the session object with its
// services dials an in-process reference host that serves a folder, then moves one file each
// way through the browser (download, upload), the same file through the file channel (the device
// offers it, the host accepts it), and the same bytes as the channel's bare stop-and-wait
// exchange over a loopback TLS pair of the same build (the most one chunk in flight allows),
// round by round. Then a folder of many small files: each downloaded and uploaded through the
// browser one at a time, and offered through the file channel as one batch.
//
// Prints each round with the machine's 1-minute load, then the medians of the rounds and of the
// per-round shares (browser ÷ file channel, file channel ÷ stop-and-wait).
//
// The browser moves at most 524,288,000 bytes per transfer (its transfer limit), so that is the
// largest size; a larger one is cut to it.
//
//   build/bench/bench_BrowserThroughput [MiB] [rounds] [small files]
//       (defaults 500, 3, 256 files of 256 KiB; TOVI_BENCH_DIR picks the disk; /tmp)

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/LoopbackExchange.h"
#include "connect/KeyStore.h"
#include "session/SessionServices.h"
#include "session/StreamClient.h"
#include "testhost/TestHost.h"
#include "testing/BenchFiles.h"
#include "tovi/files/ToviFileBrowserLimits.h"
#include "tovi/identity/RemoteKey.h"

namespace {

namespace fs = std::filesystem;
using tovi::bench::Clock;
using tovi::bench::median;

class MemoryKeyStore final : public tovi::KeyStore {
public:
    tovi::KeyHandle key = *tovi::RemoteKey::generate();
    std::int32_t call(Mode mode, tovi::KeyHandle* out) override {
        if (mode != Mode::probe && out) *out = key;
        return ToviKeyStatusSuccess;
    }
};

bool spinUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // `done` is asked once per turn: the small-file steps start the next transfer from it.
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Seconds `work` takes until `done`, or nothing when it does not finish within `limit` seconds.
std::optional<double> timed(const std::function<void()>& work, const std::function<bool()>& done, double limit) {
    const auto start = Clock::now();
    work();
    if (!spinUntil(done, limit)) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double loadNow() {
    double load = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return load;
}

void writeFile(const fs::path& path, std::size_t size) {
    tovi::bench::writeIncompressibleFile(path, static_cast<std::int64_t>(size));
}

} // namespace

int main(int argc, char** argv) {
    using namespace tovi;
    const std::size_t mebibytes = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::size_t smallCount = argc > 3 ? static_cast<std::size_t>(std::max(0, std::atoi(argv[3]))) : 256;
    constexpr std::size_t smallSize = 256 << 10;
    const std::size_t size = std::min<std::size_t>(mebibytes << 20, ToviFileBrowserLimits::maxTransferBytes);
    if (size < (mebibytes << 20))
        std::printf("%zu MiB is above the browser's transfer limit: every path moves %zu bytes instead\n", mebibytes, size);
    // A transfer gives up at 5 MB/s, and never before a minute.
    const double limit = std::max(60.0, static_cast<double>(size) / 5e6);
    QCoreApplication app(argc, argv);

    const char* benchDir = std::getenv("TOVI_BENCH_DIR");
    const fs::path root = fs::path(benchDir ? benchDir : "/tmp") / ("tovi-browser-bench-" + std::to_string(::getpid()));
    const fs::path served = root / "served";
    fs::create_directories(served / "many");
    fs::create_directories(served / "up");
    writeFile(served / "payload.bin", size);
    const fs::path local = root / "local.bin";
    writeFile(local, size);
    std::vector<fs::path> smallLocal;
    fs::create_directories(root / "small");
    for (std::size_t i = 0; i < smallCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "small-%04zu.bin", i);
        writeFile(served / "many" / name, smallSize);
        smallLocal.push_back(root / "small" / name);
        writeFile(smallLocal.back(), smallSize);
    }
    testhost::HostOptions options;
    options.listen.port = 0;
    options.openDoor = true;
    options.bonjour = false;
    options.fps = 1;
    options.width = 160;
    options.height = 96;
    options.stateFolder = (root / "host").string();
    options.servedFolder = served.string();
    std::string error;
    auto host = testhost::TestHost::start(options, error);
    if (!host) {
        std::fprintf(stderr, "the reference host did not start: %s\n", error.c_str());
        return 1;
    }

    auto environment = SessionEnvironment::desktop();
    environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<MemoryKeyStore>());
    environment.settingsFile = (root / "tovi.conf").string();
    auto handle = std::make_shared<ClientHandle>();
    ServiceOptions serviceOptions;
    serviceOptions.downloads = root / "downloads";
    auto services = SessionServices::make(portFor(environment.main, handle), std::move(serviceOptions));
    services->install(environment.features);
    StreamClient client(std::move(environment));
    handle->set(client);
    client.connect(net::Endpoint{"127.0.0.1", host->port()}, "Test Mac", false, std::nullopt, std::nullopt,
                   DiscoveryPolicy::HomeTrust::saved(host->fingerprint()), HomeRow{"bench", false, {}, true});
    auto& browser = *services->browser;
    if (!spinUntil([&] { return client.connected() && browser.state().supportsFileBrowser && services->files->channel(); }, 10)) {
        std::fprintf(stderr, "no session with a file browser and a file channel\n");
        return 1;
    }
    browser.browseRemoteFiles(std::nullopt);
    spinUntil([&] { return !browser.state().loading; }, 5);
    std::optional<ToviRemoteFileEntry> entry;
    for (const auto& item : browser.state().entries)
        if (item.name == "payload.bin") entry = item;
    if (!entry) return 1;

    browser.browseRemoteFiles(std::string("/many"));
    spinUntil([&] { return !browser.state().loading; }, 5);
    const auto smallEntries = browser.state().entries;
    if (smallEntries.size() != smallCount) return 1;

    const auto received = fs::path(host->stateFolder()) / "received";
    std::vector<double> down, up, channel, wait, downShare, upShare, waitShare;
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("%zu bytes, %d rounds (MB/s; load: the machine's 1-minute load average as the round began)\n", size, rounds);
    for (int round = 0; round < rounds; ++round) {
        const double load = loadNow();
        auto d = timed([&] { browser.downloadRemoteFile(*entry); },
                       [&] { return browser.state().downloadedFile || browser.state().error; }, limit);
        const bool downloaded = d && browser.state().downloadedFile;
        browser.clearDownloadedBrowserFile();

        auto u = timed([&] { browser.uploadRemoteFile(local, "/up"); }, [&] { return !browser.transferRunning(); },
                       limit);
        const bool uploaded = u && !browser.state().error;
        fs::remove(served / "up" / "local.bin");

        auto& files = *services->files->channel();
        auto c = timed([&] { files.offer(local); },
                       [&] { return files.state().phase == ToviFileChannel::Phase::idle; }, limit);
        const bool sent = c && files.state().note == "對方已收到檔案";
        fs::remove_all(received);

        const auto w = bench::stopAndWaitRun(static_cast<std::int64_t>(size));
        if (!downloaded || !uploaded || !sent || !w) {
            std::printf("round %d: a transfer did not finish (%s)\n", round,
                        browser.state().error.value_or(files.state().note).c_str());
            return 1;
        }
        down.push_back(mb / *d);
        up.push_back(mb / *u);
        channel.push_back(mb / *c);
        wait.push_back(mb / w->seconds);
        downShare.push_back(down.back() / channel.back());
        upShare.push_back(up.back() / channel.back());
        waitShare.push_back(channel.back() / wait.back());
        std::printf("round %d  load %5.2f  download %6.1f  upload %6.1f  file channel %6.1f  stop-and-wait %6.1f\n",
                    round, load, down.back(), up.back(), channel.back(), wait.back());
        std::fflush(stdout);
    }
    std::printf("median of %d rounds:\n", rounds);
    std::printf("  browser download   %8.1f MB/s  (%.2f of the file channel)\n", median(down), median(downShare));
    std::printf("  browser upload     %8.1f MB/s  (%.2f of the file channel)\n", median(up), median(upShare));
    std::printf("  file channel       %8.1f MB/s  (device to host; %.2f of stop-and-wait)\n", median(channel),
                median(waitShare));
    std::printf("  stop-and-wait      %8.1f MB/s  (the channel's frames, bare)\n", median(wait));

    if (smallCount > 0) {
        const double smallMB = static_cast<double>(smallCount * smallSize) / 1e6;
        const double load = loadNow();
        std::size_t index = 0;
        bool failed = false;
        auto d = timed(
            [&] { browser.downloadRemoteFile(smallEntries[index]); },
            [&] {
                if (browser.state().error) return failed = true;
                if (!browser.state().downloadedFile) return false;
                browser.clearDownloadedBrowserFile();
                if (++index == smallEntries.size()) return true;
                browser.downloadRemoteFile(smallEntries[index]);
                return false;
            },
            limit);
        index = 0;
        auto u = timed(
            [&] { browser.uploadRemoteFile(smallLocal[index], "/up"); },
            [&] {
                if (browser.state().error) return failed = true;
                if (browser.transferRunning()) return false;
                if (++index == smallLocal.size()) return true;
                browser.uploadRemoteFile(smallLocal[index], "/up");
                return false;
            },
            limit);
        auto& files = *services->files->channel();
        auto c = timed([&] { files.offer(smallLocal); },
                       [&] { return files.state().phase == ToviFileChannel::Phase::idle; }, limit);
        if (failed || !d || !u || !c) {
            std::printf("the small files did not all move (%s / %s)\n", browser.state().error.value_or("").c_str(),
                        files.state().note.c_str());
            return 1;
        }
        std::printf("%zu files of %zu KiB, load %.2f:\n", smallCount, smallSize >> 10, load);
        std::printf("  browser download   %8.1f MB/s  %6.0f files/s  (%.2f of the file channel)\n", smallMB / *d,
                    static_cast<double>(smallCount) / *d, *c / *d);
        std::printf("  browser upload     %8.1f MB/s  %6.0f files/s  (%.2f of the file channel)\n", smallMB / *u,
                    static_cast<double>(smallCount) / *u, *c / *u);
        std::printf("  file channel batch %8.1f MB/s  %6.0f files/s  (%s)\n", smallMB / *c,
                    static_cast<double>(smallCount) / *c, files.state().note.c_str());
    }
    client.disconnectFromMac();
    fs::remove_all(root);
    return 0;
}
