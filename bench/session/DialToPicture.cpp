// Dial to first picture on loopback: the session object dials an in-process reference host
// (1280 × 720, 30 frames a second) with a pinned key, and the time is taken when the session is
// connected (first window list) and when the view's stream has decoded its first picture.
// Prints min / median / max over the runs. Goal: first picture under 300 ms.
//
//   build/bench/bench_DialToPicture [runs]

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchSession.h"
#include "session/StreamClient.h"
#include "video/VideoStream.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    std::vector<double> connected, picture;
};

void print(const char* what, std::vector<double> values) { tovi::bench::printSpread(what, std::move(values), "runs"); }

} // namespace

int main(int argc, char** argv) {
    using namespace tovi;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QCoreApplication app(argc, argv);

    testhost::HostOptions options;
    options.listen.port = 0;
    auto host = bench::startHost(options);
    if (!host) return 1;
    auto identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
    identity->loadOrCreate(); // the key is made once, as in the app

    Figures figures;
    for (int run = 0; run < runs; ++run) {
        auto environment = SessionEnvironment::desktop();
        environment.identity = identity;
        environment.settingsFile = "/dev/null";
        VideoStream stream;
        StreamClient client(std::move(environment));
        client.setVideoSink(std::shared_ptr<VideoSink>(&stream, [](VideoSink*) {}));
        std::optional<double> connectedAt, pictureAt;
        const auto start = Clock::now();
        auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
        QObject::connect(&client, &StreamClient::published, [&](const QString& name, const QVariant& value) {
            if (name == "connected" && value.toBool() && !connectedAt) connectedAt = since();
        });
        QObject::connect(&stream, &VideoStream::pictureReady, [&] {
            if (!pictureAt) pictureAt = since();
        });
        client.connect(net::Endpoint{"127.0.0.1", host->port()}, "Test Mac", false, std::nullopt, std::nullopt,
                       DiscoveryPolicy::HomeTrust::saved(host->fingerprint()), HomeRow{"bench", false, {}, true});
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!pictureAt && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (connectedAt) figures.connected.push_back(*connectedAt);
        if (pictureAt) figures.picture.push_back(*pictureAt);
        else std::printf("run %d: no picture within 5 s (status: %s)\n", run, client.status().toStdString().c_str());
        client.setVideoSink(nullptr);
        client.disconnectFromMac();
    }
    print("dial to connected", figures.connected);
    print("dial to first picture", figures.picture);
    return figures.picture.size() == static_cast<std::size_t>(runs) ? 0 : 1;
}
