// File-browser throughput on loopback against the file channel's: the session object with its
// services dials an in-process reference host that serves a folder, then moves one file each
// way through the browser (download, upload) and the same file through the file channel (the
// device offers it, the host accepts it), round by round. Prints MB/s per path (median of the
// rounds) and the browser's figures as a share of the file channel's.
//
//   build/bench/bench_BrowserThroughput [MiB] [rounds]   (TOVI_BENCH_DIR picks the disk; /tmp)

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "connect/KeyStore.h"
#include "session/SessionServices.h"
#include "session/StreamClient.h"
#include "testhost/TestHost.h"
#include "tovi/identity/RemoteKey.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
    while (!done() && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Seconds `work` takes until `done`, or nothing when it does not finish within a minute.
std::optional<double> timed(const std::function<void()>& work, const std::function<bool()>& done) {
    const auto start = Clock::now();
    work();
    if (!spinUntil(done, 60)) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void writeFile(const fs::path& path, std::size_t size) {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7919 >> 5);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < size; written += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
}

} // namespace

int main(int argc, char** argv) {
    using namespace tovi;
    const std::size_t mebibytes = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 64;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::size_t size = mebibytes << 20;
    QCoreApplication app(argc, argv);

    const char* benchDir = std::getenv("TOVI_BENCH_DIR");
    const fs::path root = fs::path(benchDir ? benchDir : "/tmp") / ("tovi-browser-bench-" + std::to_string(::getpid()));
    const fs::path served = root / "served";
    fs::create_directories(served);
    writeFile(served / "payload.bin", size);
    const fs::path local = root / "local.bin";
    writeFile(local, size);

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

    std::vector<double> down, up, channel;
    const double mb = static_cast<double>(size) / 1e6;
    for (int round = 0; round < rounds; ++round) {
        auto d = timed([&] { browser.downloadRemoteFile(*entry); },
                       [&] { return browser.state().downloadedFile || browser.state().error; });
        if (d && browser.state().downloadedFile) down.push_back(mb / *d);
        browser.clearDownloadedBrowserFile();

        auto u = timed([&] { browser.uploadRemoteFile(local, "/"); },
                       [&] { return !browser.transferRunning(); });
        if (u && !browser.state().error) up.push_back(mb / *u);
        fs::remove(served / "local.bin");

        auto& files = *services->files->channel();
        auto c = timed([&] { files.offer(local); },
                       [&] { return files.state().phase == ToviFileChannel::Phase::idle; });
        if (c) channel.push_back(mb / *c);
        fs::remove_all(fs::path(host->stateFolder()) / "received");
    }
    std::printf("%zu MiB, %d rounds, median:\n", mebibytes, rounds);
    std::printf("  browser download   %8.1f MB/s  (%.2f of the file channel)\n", median(down), median(down) / median(channel));
    std::printf("  browser upload     %8.1f MB/s  (%.2f of the file channel)\n", median(up), median(up) / median(channel));
    std::printf("  file channel       %8.1f MB/s  (device to host)\n", median(channel));
    std::printf("  last file-channel note: %s\n", services->files->channel()->state().note.c_str());
    client.disconnectFromMac();
    fs::remove_all(root);
    return down.size() == static_cast<std::size_t>(rounds) && up.size() == static_cast<std::size_t>(rounds) ? 0 : 1;
}
