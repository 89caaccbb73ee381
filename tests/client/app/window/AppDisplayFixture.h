#pragma once

// The program's windows on a display against the reference host: a fresh settings folder, the host,
// the windows and what a person does with them (clicks, keys, grabs). Screens go to build/screenshots/.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "AppUnderTest.h"
#include "AppWindows.h"
#include "ToviAppLockController.h"
#include "ToviStyle.h"
#include "WindowSession.h"
#include "connect/KeyStore.h"
#include "connect/SavedMacs.h"
#include "connect/store/SavedMacStore.h"
#include "input/surfaces/InputOverlay.h"
#include "session/SessionServices.h"
#include "session/StreamClient.h"
#include "support/HostRecord.h"
#include "support/Program.h"
#include "testing/QuickItems.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/RecognitionTag.h"


namespace tovi {
namespace {

using testing::findItem;
using testing::waitFor;

// How many of the picture's sampled pixels differ between two grabs: the host's square moves.
int changedPixels(const QImage& a, const QImage& b) {
    int changed = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); y += 4)
        for (int x = 0; x < std::min(a.width(), b.width()); x += 4)
            if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
    return changed;
}

// Lists the reference host on the network as a Bonjour browser would: announced at its loopback
// port with the saved Mac's recognition tag.
struct ListingBrowser final : dnssd::BonjourBrowser {
    explicit ListingBrowser(dnssd::BrowseResult listed) : listed(std::move(listed)) {}
    void setResultsHandler(ResultsHandler handler) override { results = std::move(handler); }
    void setStateHandler(StateHandler handler) override { state = std::move(handler); }
    void start(Scheduler& queue) override {
        queue.post([results = results, state = state, listed = listed] {
            if (state) state(State::ready, std::nullopt);
            if (results) results({listed});
        });
    }
    void cancel() override {}
    dnssd::BrowseResult listed;
    ResultsHandler results;
    StateHandler state;
};

// A window's discovery that lists "Studio" at `port` on loopback, tagged for `recognition`.
inline WindowDiscovery::Seams listingStudio(std::uint16_t port, const Bytes& recognition) {
    dnssd::BrowseResult listed{"Studio", "_velnortovi._tcp", "local", {"127.0.0.1", port},
                               {{"lo", 1, net::InterfaceKind::loopback}},
                               std::vector<HomeDoorTXT::TXTEntry>{{"p", "1"}, {"r", RecognitionTag::make(recognition, Bytes(6, 1))}}};
    WindowDiscovery::Seams seams;
    seams.browsers = [listed](BonjourBrowsing::Kind kind) -> std::unique_ptr<dnssd::BonjourBrowser> {
        if (kind != BonjourBrowsing::Kind::network) return nullptr;
        return std::make_unique<ListingBrowser>(listed);
    };
    seams.addresses = [] { return std::vector<net::InterfaceAddress>{}; };
    return seams;
}

struct AppDisplay : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-app-display-" + std::to_string(::getpid()));
    std::filesystem::path shots = std::filesystem::path(TOVI_BINARY_DIR) / "screenshots";
    std::unique_ptr<testing::Program> host;
    std::string link, macID, pairingCode;
    std::uint16_t port = 0;
    Bytes hostKey;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<SavedMacStore> store;
    std::unique_ptr<AppWindows> windows;
    // False: the program starts as on a first run, with the onboarding tour owed.
    bool tourSeen = true;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(shots);
        app = testing::programApplication();
    }
    void TearDown() override {
        windows.reset();
        store.reset();
        app.reset();
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // The reference host, with the test's own options after the common ones.
    void startHost(std::vector<std::string> extra = {}, const std::string& listen = "127.0.0.1:0") {
        std::vector<std::string> arguments{"--listen", listen, "--no-bonjour", "--size", "640x400", "--fps", "15",
                                           "--state", (folder / "host").string(), "--record", (folder / "host.jsonl").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<testing::Program>(arguments);
        const auto listening = host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        const auto key = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        const auto code = host->await(std::regex(R"(pairing code: (\d{4} \d{4} \d{4}))"));
        const auto found = host->await(std::regex(R"(pairing link: (\S+))"));
        ASSERT_TRUE(listening && key && code && found);
        port = static_cast<std::uint16_t>(std::stoi((*listening)[1].str()));
        hostKey = *Base64URL::decode((*key)[1].str());
        macID = MacID::make(hostKey);
        pairingCode = (*code)[1].str();
        link = (*found)[1].str();
    }
    std::vector<std::string> recordedKinds() const { return testing::recordedKinds((folder / "host.jsonl").string()); }
    // The host saved as a Mac whose place is its loopback address; the id of its away row.
    QString saveHostMac() {
        SavedMac mac;
        mac.macID = macID;
        mac.fingerprint = Base64URL::encode(hostKey);
        mac.name = "Studio";
        mac.recognitionKey = Base64URL::encode(Bytes(32, 7));
        mac.remotePort = port;
        mac.typedAddresses = std::vector<MacAddress>{MacAddress{"127.0.0.1", std::int64_t{port}, std::string(MacAddress::lan), ""}};
        store->updateSavedMacs([&](const std::vector<SavedMac>& list) { return std::optional(SavedMacs::adding(mac, list)); });
        return "remote:" + QString::fromStdString(macID);
    }

    // A start of the program over this test's settings and device key.
    void start() {
        windows.reset();
        store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
        const auto settings = (folder / "settings.conf").string();
        // The lock switch is read from this test's settings, never from the user's own.
        ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
        windows = testing::programWindows(*store, folder, "Display Computer", {}, tourSeen);
        ASSERT_TRUE(windows->newWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows->window(windows->count() - 1)));
    }
    QQuickWindow* window(std::size_t i = 0) const { return windows->window(i); }
    WindowSession& session(std::size_t i = 0) const { return *windows->session(i); }

    void click(const QString& name, std::size_t i = 0, Qt::MouseButton button = Qt::LeftButton) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitFor([&] { return (item = findItem(window(i)->contentItem(), name)) != nullptr; })) << name.toStdString();
        const auto centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window(i), button, {}, centre);
    }
    bool shows(const QString& name, std::size_t i = 0) {
        return waitFor([&] { return findItem(window(i)->contentItem(), name) != nullptr; });
    }
    QImage shot(const std::string& file, std::size_t i = 0) {
        QTest::qWait(300);
        const auto image = window(i)->grabWindow();
        image.save(QString::fromStdString((shots / file).string()));
        return image;
    }
    // A visible control showing that text (a menu's row, a menu-bar title).
    static QQuickItem* findText(QQuickItem* item, const QString& text) {
        if (!item || !item->isVisible()) return nullptr;
        if (item->property("text").toString() == text && item->inherits("QQuickAbstractButton")) return item;
        for (auto* child : item->childItems())
            if (auto* found = findText(child, text)) return found;
        return nullptr;
    }
    void clickText(const QString& text, QQuickItem* under = nullptr) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitFor([&] { return (item = findText(under ? under : window()->contentItem(), text)) != nullptr; }))
            << text.toStdString();
        QTest::mouseClick(window(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // The host's open door, dialled as an unpaired Mac on the network.
    void dialOpenDoor() {
        session().client().connect(net::Endpoint{"127.0.0.1", port}, "Studio", false, std::nullopt, std::nullopt,
                                   DiscoveryPolicy::HomeTrust::open(), HomeRow{"network:Studio", false, {}, true});
        ASSERT_TRUE(waitFor([&] { return session().connected(); }, 20'000)) << session().statusText().toStdString();
    }
    bool livePicture(std::size_t i = 0) {
        if (!waitFor([&] { return session(i).client().videoSize().width() > 0; })) return false;
        QTest::qWait(800);
        const auto first = window(i)->grabWindow();
        QTest::qWait(700);
        return changedPixels(first, window(i)->grabWindow()) > 20;
    }
};


} // namespace
} // namespace tovi
