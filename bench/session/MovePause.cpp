// The picture's pause during a path move on loopback: the session streams from an in-process
// reference host (1280 × 720, 30 frames a second) listening on 127.0.0.1 and 127.0.0.2 with one
// launch ID and moves back and forth between the two, fenced (as onto the cable) and immediate
// (as onto Wi-Fi). The pause is the longest gap between two decoded pictures from the start of
// the move until the first picture decoded on the new connection (at 30 frames a second the
// ordinary gap is 33 ms). Prints min / median / max per kind. Last, the move home as the session
// decides it: an away session (adopted over 127.0.0.1, standing for a VPN) sees the same Mac
// listed at home on 127.0.0.2 and moves there by itself; the pause is measured the same way from
// the moment the move starts.
//
//   build/bench/bench_MovePause [moves per kind]

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchSession.h"
#include "connect/SessionTLS.h"
#include "session/PathMover.h"
#include "session/SessionLink.h"
#include "session/StreamClient.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "video/VideoStream.h"

namespace {

using Clock = std::chrono::steady_clock;

void spin(double seconds, const std::function<bool()>& done = [] { return false; }) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void print(const char* what, std::vector<double> values) { tovi::bench::printSpread(what, std::move(values), "moves"); }

} // namespace

int main(int argc, char** argv) {
    using namespace tovi;
    const int moves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QCoreApplication app(argc, argv);

    testhost::HostOptions options;
    options.listen.port = 0;
    options.moreListen = {ParsedAddress{"127.0.0.2", 0, ParsedAddress::Kind::ipv4}};
    auto host = bench::startHost(options);
    if (!host) return 1;
    const auto ports = host->ports();
    const net::Endpoint endpoints[2] = {{"127.0.0.1", ports[0]}, {"127.0.0.2", ports[1]}};

    auto environment = SessionEnvironment::desktop();
    environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
    environment.settingsFile = "/dev/null";
    auto network = environment.network;
    VideoStream stream;
    StreamClient client(std::move(environment));
    client.setVideoSink(std::shared_ptr<VideoSink>(&stream, [](VideoSink*) {}));
    std::vector<Clock::time_point> pictures;
    QObject::connect(&stream, &VideoStream::pictureReady, [&] { pictures.push_back(Clock::now()); });
    client.connect(endpoints[0], "Test Mac", false, std::nullopt, std::nullopt,
                   DiscoveryPolicy::HomeTrust::saved(host->fingerprint()), HomeRow{"bench", false, {}, true});
    Viewport viewport;
    viewport.width = 1280;
    viewport.height = 720;
    spin(5, [&] { return client.connected(); });
    client.sendViewport(viewport);
    spin(5, [&] { return !pictures.empty(); });
    if (pictures.empty()) {
        std::fprintf(stderr, "no picture (status: %s)\n", client.status().toStdString().c_str());
        return 1;
    }

    std::vector<double> fenced, immediate;
    int at = 0;
    for (int i = 0; i < 2 * moves; ++i) {
        spin(0.5);
        const bool fence = i % 2 == 0;
        const auto before = client.link().current();
        const auto start = Clock::now();
        const auto& next = endpoints[1 - at];
        bool started = false;
        if (fence) {
            started = client.mover().startMove(next, MoveKind::toCable, std::nullopt);
        } else {
            FoundMac row;
            row.name = "Test Mac";
            row.endpoint = next;
            started = client.mover().moveToWifi(row);
        }
        if (!started) return 1;
        spin(6, [&] { return client.link().current() != before && !client.mover().moving(); });
        if (client.link().current() == before) {
            std::printf("move %d did not hand over (status: %s)\n", i, client.status().toStdString().c_str());
            continue;
        }
        at = 1 - at;
        const auto handedOver = Clock::now();
        spin(3, [&] { return !pictures.empty() && pictures.back() > handedOver; });
        // The longest gap between pictures from the last one before the move to the first after it.
        auto first = std::lower_bound(pictures.begin(), pictures.end(), start);
        if (first != pictures.begin()) --first;
        auto last = std::upper_bound(pictures.begin(), pictures.end(), handedOver);
        if (last == pictures.end()) {
            std::printf("move %d: no picture after the hand-over\n", i);
            continue;
        }
        double longest = 0;
        for (auto p = first; p != last; ++p)
            longest = std::max(longest, std::chrono::duration<double, std::milli>(*(p + 1) - *p).count());
        (fence ? fenced : immediate).push_back(longest);
    }
    print("fenced move, picture pause", fenced);
    print("immediate move, picture pause", immediate);

    // The decided move home: a saved Mac, an away session over the first address, the home row
    // on the second.
    const auto macID = MacID::make(host->fingerprint());
    SavedMac saved;
    saved.macID = macID;
    saved.fingerprint = Base64URL::encode(host->fingerprint());
    saved.name = "Test Mac";
    client.setSavedMacs({saved});
    FoundMac home;
    home.name = "Test Mac";
    home.endpoint = endpoints[1];
    home.macID = macID;
    home.door = DiscoveryPolicy::HomeDoor::pairingRequired;
    std::vector<double> decided;
    const int homeMoves = std::max(1, moves / 2);
    for (int i = 0; i < homeMoves; ++i) {
        client.setMacs({});
        client.disconnectFromMac();
        auto identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        auto parameters =
            SessionTLS::sessionParameters(*identity, DiscoveryPolicy::HomeTrust::saved(host->fingerprint()), false, {});
        auto away = NetConnectionFactory().make(endpoints[0], std::move(std::get<ConnectionParameters>(parameters)));
        // The away dial's winner is already open when the session takes it.
        auto opened = std::make_shared<std::atomic<bool>>(false);
        away->setStateHandler([opened](net::ConnectionState state, const std::optional<NetworkError>&) {
            if (state == net::ConnectionState::ready) *opened = true;
        });
        away->start(*network);
        spin(5, [&] { return opened->load(); });
        Session session;
        session.route = SessionRoute{RemoteRoute{RemoteRoute::Kind::vpn, "Office"}};
        session.macID = macID;
        session.why = DialReason::tap;
        client.adopt(away, session, "Test Mac");
        spin(5, [&] { return client.connected() && client.mover().record().homeInfo.latest.has_value(); });
        client.sendViewport(viewport);
        spin(1.5);
        if (!client.connected()) {
            std::printf("home move %d: the away session did not connect (status: %s)\n", i,
                        client.status().toStdString().c_str());
            continue;
        }
        client.setMacs({home}); // the browser finds the Mac at home; the session decides when to move
        spin(5, [&] { return client.mover().moving().has_value(); });
        const auto start = Clock::now();
        spin(6, [&] { return client.session() && client.session()->route.isHome() && !client.mover().moving(); });
        if (!client.session() || !client.session()->route.isHome()) {
            std::printf("home move %d did not hand over (status: %s)\n", i, client.status().toStdString().c_str());
            continue;
        }
        const auto handedOver = Clock::now();
        spin(3, [&] { return !pictures.empty() && pictures.back() > handedOver; });
        auto first = std::lower_bound(pictures.begin(), pictures.end(), start);
        if (first != pictures.begin()) --first;
        auto last = std::upper_bound(pictures.begin(), pictures.end(), handedOver);
        if (last == pictures.end()) continue;
        double longest = 0;
        for (auto p = first; p != last; ++p)
            longest = std::max(longest, std::chrono::duration<double, std::milli>(*(p + 1) - *p).count());
        decided.push_back(longest);
    }
    print("decided move home, pause", decided);
    client.setVideoSink(nullptr);
    client.disconnectFromMac();
    return fenced.size() + immediate.size() == static_cast<std::size_t>(2 * moves) && !decided.empty() ? 0 : 1;
}
