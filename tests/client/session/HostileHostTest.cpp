// A hostile Mac against the session client: a scenario per case for the reference host (malformed,
// oversize, out-of-order and wrong-direction messages of every host kind, picture and cursor
// bombs, long window lists, menu floods, climbing names). Each case must leave the client alive
// (no crash; the sanitizer run catches bad memory use), its main thread answering (a heartbeat's
// worst delay), its memory bounded while the case runs and given back when the session ends, and
// where the session should survive, still reading: a last window list arrives.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "support/ServicesSession.h"
#include "testing/Footprint.h"
#include "tovi/core/Base64.h"
#include "tovi/core/StreamMessageKind.h"
#include "tovi/files/ToviFileChannelPacket.h"
#include "tovi/session/CursorShapeBlob.h"
#include "tovi/session/ImageBlob.h"
#include "tovi/session/MacMenu.h"
#include "tovi/session/WindowList.h"

// A small quarantine, so that the resident size a case leaves shows what the client keeps.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace tovi {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using K = StreamMessageKind;

// What a case may cost the client at most.
constexpr double worstHeartbeatMs = 1000;          // main thread: longest gap between 10 ms ticks
constexpr std::int64_t peakGrowth = 384ll << 20;    // resident size while the case runs
constexpr std::int64_t heapKept = 48ll << 20;       // heap still held once the session is gone
constexpr double teardownSeconds = 10;

std::string base64(const Bytes& bytes) { return Base64::encode(bytes); }
Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}
Bytes picture(const char* name) { return fileBytes(fs::path(TOVI_SOURCE_DIR) / "fuzz/corpus/HostPicture" / name); }

Bytes windowList(std::vector<WindowInfo> windows) {
    WindowList list;
    list.macName = "Hostile";
    list.windows = std::move(windows);
    list.active = StreamSource::desktop();
    return Wire::encode(list);
}
Bytes windows(int count, int from, const std::string& title) {
    std::vector<WindowInfo> list;
    for (int i = 0; i < count; ++i)
        list.push_back({static_cast<std::uint32_t>(from + i), title + " " + std::to_string(i), "App " + std::to_string(i % 40),
                        "app." + std::to_string(i % 40), 800, 600});
    return windowList(std::move(list));
}

Json send(double at, K kind, Bytes payload, int repeat = 1) {
    // `unknown` has no name a scenario may use: its byte goes instead.
    const Json kindJson = kind == K::unknown ? Json(rawValue(kind)) : Json(std::string(name(kind)));
    Json action{{"at", at}, {"send", kindJson}, {"base64", base64(payload)}};
    if (repeat > 1) action["repeat"] = repeat;
    return action;
}
Json sendText(double at, Json kind, std::string text) { return {{"at", at}, {"send", kind}, {"text", std::move(text)}}; }

std::vector<K> hostKinds() {
    std::vector<K> kinds;
    for (const auto& info : streamMessageKindTable)
        if (info.fromHost() && info.kind != K::goodbye) kinds.push_back(info.kind);
    return kinds;
}

// Every host kind with payloads that are not what the kind carries.
Json malformed() {
    Json actions = Json::array();
    double at = 0.2;
    for (const auto kind : hostKinds()) {
        for (const char* text : {"", "{", "[]", "\"x\"", "{\"version\":\"x\",\"menus\":7,\"windows\":{}}"})
            actions.push_back(sendText(at, std::string(name(kind)), text));
        actions.push_back(send(at, kind, Bytes{0xff, 0xfe, 0, 1}));
        actions.push_back(send(at, kind, Bytes{0, 0, 0, 1, 0xff}));
        at += 0.01;
    }
    return actions;
}

// Kinds only a client sends, the kinds no one sends, and bytes that name no kind.
Json wrongDirection() {
    Json actions = Json::array();
    double at = 0.2;
    for (const auto& info : streamMessageKindTable) {
        if (info.fromHost()) continue;
        actions.push_back(sendText(at, rawValue(info.kind), "{}"));
        actions.push_back(send(at, info.kind, Bytes{1, 2, 3, 4}));
        at += 0.01;
    }
    for (int byte : {29, 30, 31, 33, 50, 120, 200, 254, 255}) actions.push_back(sendText(at, byte, "{\"kind\":\"offer\"}"));
    return actions;
}

// Messages before the hello is answered, answers to what was never asked, a second greeting.
Json outOfOrder() {
    Json actions = Json::array();
    const auto early = [&](K kind, Bytes payload) {
        auto action = send(0, kind, std::move(payload));
        action["from"] = "connection";
        actions.push_back(action);
    };
    const auto jpeg = picture("small.jpg");
    const auto png = picture("small.png");
    early(K::frame, Bytes(64, 0x26));
    early(K::toviMotionFrame, Bytes(64, 0x26));
    early(K::toviColorDelta, Bytes(64, 1));
    early(K::thumbnail, ImageBlob::encodeThumbnail(4242, jpeg));
    early(K::appIcon, ImageBlob::encodeIcon("app.never.listed", png));
    early(K::toviAudioPCM, Bytes(3840, 0));
    early(K::pong, Bytes(8, 9));
    early(K::macMenu, toBytes(R"({"version":3,"answering":99,"items":[{"id":"1.1","title":"Ghost"}]})"));
    early(K::windowList, windows(1, 1, "Early"));
    ToviFileChannelPacket chunk(ToviFileChannelPacket::Kind::chunk, Uuid::random());
    chunk.offset = 4096;
    chunk.bytes = Bytes(16, 7);
    early(K::toviFile, Wire::encode(chunk));
    // After the greeting: answers to nothing, the greeting again, pairing in a session.
    actions.push_back(send(0.3, K::macMenu, toBytes(R"({"version":1,"answering":123456,"items":[]})")));
    actions.push_back(send(0.3, K::hostSettings, toBytes(R"({"answering":77})")));
    actions.push_back(send(0.3, K::toviFile, Wire::encode(ToviFileChannelPacket(ToviFileChannelPacket::Kind::saved, Uuid::random()))));
    actions.push_back(send(0.3, K::toviFile, Wire::encode(ToviFileChannelPacket(ToviFileChannelPacket::Kind::next, Uuid::random()))));
    actions.push_back(send(0.35, K::pairResult, toBytes(R"({"accepted":true})")));
    actions.push_back(send(0.35, K::pairingWanted, {}));
    actions.push_back(send(0.4, K::parameterSets, Bytes(40, 0x40)));
    actions.push_back(send(0.4, K::frame, Bytes(200, 0x01)));
    return actions;
}

// Pictures whose headers promise more than their bytes, many of them, under every picture kind.
Json pictureBombs() {
    Json actions = Json::array();
    for (const char* bomb : {"gif-bomb", "png-huge-header"}) {
        const auto bytes = picture(bomb);
        actions.push_back(send(0.2, K::thumbnail, ImageBlob::encodeThumbnail(1, bytes), 100));
        actions.push_back(send(0.3, K::appIcon, ImageBlob::encodeIcon("app.bomb", bytes), 100));
        actions.push_back(send(0.4, K::toviDisplayPreview, ImageBlob::encodeDisplayPreview(1, bytes), 100));
        actions.push_back(send(0.5, K::toviClipboardImage, bytes, 20));
        for (int i = 0; i < 100; ++i)
            actions.push_back(send(0.6, K::appIcon, ImageBlob::encodeIcon("app.bomb." + std::to_string(i), bytes)));
    }
    return actions;
}

// Cursors declaring 30000 x 30000 points, with a PNG header that says as much.
Json cursorBombs() {
    Json actions = Json::array();
    const auto png = picture("png-huge-header");
    actions.push_back(send(0.2, K::cursorShape, CursorShapeBlob::encode(0, 0, 30000, 30000, png), 50));
    actions.push_back(send(0.3, K::cursorShape, CursorShapeBlob::encode(1e30, -1e30, 1e38, 1e38, picture("small.png")), 50));
    actions.push_back(send(0.4, K::cursorShape, CursorShapeBlob::encode(0, 0, 32, 32, png), 50));
    return actions;
}

// Window lists of 3,000 windows, one after another, each with other windows.
Json longWindowLists() {
    Json actions = Json::array();
    for (int round = 0; round < 4; ++round)
        actions.push_back(send(0.3 + round * 0.3, K::windowList, windows(3000, 1 + round * 1000, "W")));
    return actions;
}

// 2,500 menu-bar versions, then answers to menus never asked for.
Json menuFlood() {
    Json actions = Json::array();
    for (int version = 2; version < 2502; ++version) {
        Json menus = Json::array();
        for (int m = 0; m < 8; ++m) menus.push_back({{"id", std::to_string(m + 1)}, {"title", "Menu " + std::to_string(m)}});
        actions.push_back({{"at", 0.2 + version * 0.0008}, {"send", "macMenu"}, {"json", {{"version", version}, {"app", "Flood"}, {"menus", menus}}}});
    }
    Json items = Json::array();
    for (int i = 0; i < 5000; ++i) items.push_back({{"id", "1." + std::to_string(i)}, {"title", std::string(200, 'm')}});
    actions.push_back({{"at", 2.3}, {"send", "macMenu"}, {"json", {{"version", 2501}, {"answering", 1}, {"items", items}}}, {"repeat", 20}});
    return actions;
}

// Names that climb out of a folder: windows, apps, icons and offered files.
Json climbingNames() {
    Json actions = Json::array();
    std::vector<WindowInfo> list;
    for (const char* name : {"../../../etc/passwd", "..", "/tmp/absolute", "a/../../b", "..\\..\\x"})
        list.push_back({static_cast<std::uint32_t>(list.size() + 1), name, name, name, 10, 10});
    actions.push_back(send(0.2, K::windowList, windowList(std::move(list))));
    actions.push_back({{"at", 0.2}, {"send", "appList"}, {"json", Json::array({{{"bundleID", "../../up"}, {"name", "../up"}}})}});
    actions.push_back(send(0.3, K::appIcon, ImageBlob::encodeIcon("../../../icon", picture("small.png"))));
    ToviFileChannelPacket ready = ToviFileChannelPacket::ready();
    actions.push_back(send(0.3, K::toviFile, Wire::encode(ready)));
    for (const char* name : {"../../escaped.txt", "/tmp/absolute.txt", "..", "a/../../b.txt"}) {
        ToviFileChannelPacket offer(ToviFileChannelPacket::Kind::offer, Uuid::random());
        offer.name = name;
        offer.size = 8;
        actions.push_back(send(0.4, K::toviFile, Wire::encode(offer)));
        ToviFileChannelPacket chunk(ToviFileChannelPacket::Kind::chunk, offer.id);
        chunk.offset = 0;
        chunk.bytes = toBytes("escaped!");
        actions.push_back(send(0.5, K::toviFile, Wire::encode(chunk)));
    }
    ToviFileChannelPacket folder(ToviFileChannelPacket::Kind::offer, Uuid::random());
    folder.name = "box";
    folder.isFolder = true;
    folder.size = 0;
    actions.push_back(send(0.6, K::toviFile, Wire::encode(folder)));
    ToviFileChannelPacket entry(ToviFileChannelPacket::Kind::folderEntry, folder.id);
    entry.components = std::vector<std::string>{"..", "..", "escaped-entry.txt"};
    entry.size = 8;
    actions.push_back(send(0.7, K::toviFile, Wire::encode(entry)));
    return actions;
}

// Payloads one byte over what the client reads of a kind: the connection ends, nothing more.
Json oversize(K kind) {
    return Json::array({{{"at", 0.3}, {"send", std::string(name(kind))}, {"fill", kindInfo(kind).limit + 1}}});
}

struct HostileCase {
    std::string name;
    std::function<Json()> actions;
    bool survives = true; // else the session may end (it must still end cleanly)
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

std::vector<HostileCase> cases() {
    return {
        {"malformed", malformed},
        {"wrongDirection", wrongDirection},
        {"outOfOrder", outOfOrder},
        {"pictureBombs", pictureBombs},
        {"cursorBombs", cursorBombs},
        {"longWindowLists", longWindowLists},
        {"menuFlood", menuFlood},
        {"climbingNames", climbingNames},
        {"oversizeFrame", [] { return oversize(K::frame); }, false},
        {"oversizeWindowList", [] { return oversize(K::windowList); }, false},
        {"oversizeThumbnail", [] { return oversize(K::thumbnail); }, false},
        {"oversizeMenu", [] { return oversize(K::macMenu); }, false},
        {"oversizeFile", [] { return oversize(K::toviFile); }, false},
        {"goodbyeThenMore",
         [] {
             auto actions = malformed();
             actions.push_back(sendText(0.1, "goodbye", "{"));
             return actions;
         },
         false},
    };
}

// The main thread's ticks every 10 ms; the longest gap between two.
struct Heartbeat {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    // `tick` runs on each beat too (here: reading what the host prints).
    explicit Heartbeat(std::function<void()> tick) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, tick = std::move(tick)] {
            const auto now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
            tick();
        });
        clock.start();
        timer.start();
    }
};

struct HostileHostTest : ::testing::TestWithParam<HostileCase> {
    int argc = 1;
    char program[16] = "hostile";
    char* argv[1] = {program};
    QCoreApplication app{argc, argv};
    fs::path folder = fs::temp_directory_path() / ("tovi-hostile-" + std::to_string(::getpid()));
    testing::ServicesSession session;

    void SetUp() override {
        fs::create_directories(folder / "downloads");
    }
    void TearDown() override {
        session.close();
        fs::remove_all(folder);
    }
    std::vector<fs::path> outsideTheFolder() const {
        std::vector<fs::path> found;
        for (const char* name : {"escaped.txt", "escaped-entry.txt", "b.txt", "absolute.txt", "up", "icon"}) {
            for (const auto& place : {folder.parent_path(), folder.parent_path().parent_path(), fs::path("/tmp")})
                if (fs::exists(place / name)) found.push_back(place / name);
        }
        return found;
    }
};

TEST_P(HostileHostTest, ClientHolds) {
    const auto& c = GetParam();
    auto actions = c.actions();
    const double last = [&] {
        double at = 0;
        for (const auto& action : actions) at = std::max(at, action["at"].get<double>());
        return at;
    }();
    // A last window list: a session that should survive has read everything before it.
    if (c.survives)
        actions.push_back(send(last + 0.5, K::windowList, windows(1, 9000, "Still here")));
    const auto scenario = folder / "scenario.json";
    std::ofstream(scenario) << Json{{"actions", actions}}.dump();

    const auto heapBefore = testing::heapInUse();
    const auto residentBefore = testing::residentBytes();
    testing::resetPeakResident();
    ServiceOptions options;
    options.downloads = folder / "downloads";
    ASSERT_TRUE(session.open({"--scenario", scenario.string()}, options, folder / "tovi.conf"))
        << c.name << ": " << (session.host && !session.host->lines().empty() ? session.host->lines().back() : "");
    Heartbeat heartbeat([this] { session.host->drain(); });
    const auto lastListSeen = [&] {
        const auto& shown = session.client->windows();
        return shown.size() == 1 && shown[0].id == 9000;
    };
    QElapsedTimer took;
    took.start();
    const double bound = last + 12;
    if (c.survives) testing::spinUntil(lastListSeen, bound);
    else testing::spinUntil([] { return false; }, last + 2);
    const double seconds = took.elapsed() / 1000.0;
    const auto peak = testing::peakResidentBytes() - residentBefore;
    const bool connected = session.client->connected();
    const bool readOn = lastListSeen();
    heartbeat.timer.stop();
    const auto worst = heartbeat.worst;

    QElapsedTimer closing;
    closing.start();
    session.close();
    const double closeSeconds = closing.elapsed() / 1000.0;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto kept = testing::heapInUse() - heapBefore;

    std::printf("hostile %-20s %6zu messages: %.1f s, worst heartbeat %lld ms, peak +%.0f MB, heap kept %+.1f MB, "
                "close %.2f s, %s\n",
                c.name.c_str(), actions.size(), seconds, static_cast<long long>(worst), peak / 1e6, kept / 1e6,
                closeSeconds, c.survives ? (readOn ? "still reading" : "NOT READING") : (connected ? "still up" : "ended"));
    EXPECT_LE(worst, worstHeartbeatMs) << "the main thread stalled";
    EXPECT_LE(peak, peakGrowth) << "resident size while the host misbehaved";
    EXPECT_LE(kept, heapKept) << "heap kept after the session";
    EXPECT_LE(closeSeconds, teardownSeconds);
    if (c.survives) {
        EXPECT_TRUE(connected);
        EXPECT_TRUE(readOn) << "the session stopped reading within " << bound << " s";
    }
    EXPECT_EQ(outsideTheFolder(), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileHostTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
} // namespace tovi
