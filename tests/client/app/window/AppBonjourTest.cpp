// The program finds Macs by Bonjour: tovi-testhost runs in namespace a and announces itself; the
// program, in namespace b (joined to a by a veth, each with its own mDNS daemon), starts its
// window, which starts the path monitor and the network browser. The saved Mac shows as a network
// row recognised by its tag, a Mac that is not saved shows by its own name, and a tap on the saved
// row opens a session pinned to its key; a tap on the other asks it to show a code, whose card
// withdraws the ask when cancelled and otherwise pairs and connects; that tap also drops the re-dial
// kept for a Mac whose session ended. Screens saved to build/screenshots/.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>

#include <fstream>
#include <iterator>

#include <QtQml/QQmlExtensionPlugin>

#include "AppUnderTest.h"
#include "NetnsLab.h"
#include "session/StreamClient.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::waitFor;

const std::string testhost = std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost";

struct AppBonjour : ::testing::Test {
    lab::Lab lab;
    std::unique_ptr<lab::Child> host, guest;
    std::string guestCode;
    std::unique_ptr<testing::AppUnderTest> app;
    SavedMac saved;
    int original = -1;

    // A host in namespace a announcing itself under `name`; its key and recognition key.
    std::unique_ptr<lab::Child> startHost(const std::string& name, const std::filesystem::path& state, bool openDoor) {
        std::vector<std::string> argv{testhost, "--listen", lab.addressOf(lab.a) + ":0", "--bonjour", "--name", name,
                                      "--state", state.string(), "--size", "640x400", "--fps", "15"};
        if (openDoor) argv.push_back("--open-door");
        auto child = std::make_unique<lab::Child>(lab.inside(lab.a, argv));
        EXPECT_TRUE(child->waitFor("listening on")) << name << " did not start";
        return child;
    }

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        std::string reason;
        if (!lab.up(reason)) GTEST_SKIP() << reason;
        const auto state = lab.dir / "host";
        host = startHost("Lab Mac", state, true);
        const auto key = host->waitFor("host key: ");
        ASSERT_TRUE(key);
        const auto pin = *Base64URL::decode(key->substr(key->find(": ") + 2, 43));
        std::ifstream file(state / "recognition-key", std::ios::binary);
        const Bytes recognition{std::istreambuf_iterator<char>(file), {}};
        ASSERT_EQ(recognition.size(), 32u);
        // A Mac that asks every new device to pair.
        guest = startHost("Guest Mac", lab.dir / "guest", false);
        const auto code = guest->waitFor("pairing code: ");
        ASSERT_TRUE(code);
        guestCode = code->substr(code->find(": ") + 2);

        saved.macID = MacID::make(pin);
        saved.fingerprint = Base64URL::encode(pin);
        saved.name = "Lab Mac";
        saved.nickname = "Lab desk";
        saved.recognitionKey = Base64URL::encode(recognition);
        saved.bonjourName = "Lab Mac";
        saved.pairedAt = 1;

        // The program runs in namespace b, on b's bus; the display is reached by its socket file.
        original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + lab.b).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(setns(target, CLONE_NEWNET), 0);
        close(target);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (lab.dir / lab.b / "system_bus_socket").string()).c_str(), 1);
        setenv("TOVI_INTERFACE_KINDS", (lab.veth(lab.b) + "=wired").c_str(), 1);
        app = std::make_unique<testing::AppUnderTest>(lab.dir / "app");
        app->makeApplication();
        // A second saved Mac that nobody announces: listed for dialling away.
        SavedMac away = saved;
        away.macID = "AWAYAWAYAWAYAWAY";
        away.name = "Studio";
        away.bonjourName = "Studio";
        away.nickname.reset();
        away.recognitionKey = Base64URL::encode(Bytes(32, 9));
        app->store->updateSavedMacs([&](const std::vector<SavedMac>&) { return std::optional(std::vector<SavedMac>{saved, away}); });
    }
    void TearDown() override {
        app.reset();
        if (original >= 0) {
            setns(original, CLONE_NEWNET);
            close(original);
        }
        if (guest) guest->stop();
        if (host) host->stop();
    }
};

TEST_F(AppBonjour, AnnouncedMacsShowAsRowsAndATapOnTheSavedOneConnectsPinned) {
    app->start(WindowDiscovery::Seams::desktop());
    const QString row = "deviceRow:network:Lab Mac";
    ASSERT_TRUE(app->shows(row, 20'000)) << "the announced host was never listed";
    ASSERT_TRUE(app->shows("deviceRow:network:Guest Mac", 20'000));
    const auto rows = app->session().macs();
    const auto labMac = std::find_if(rows.begin(), rows.end(), [](const FoundMac& r) { return r.name == "Lab Mac"; });
    ASSERT_NE(labMac, rows.end());
    EXPECT_EQ(labMac->macID, saved.macID) << "recognised by its tag";
    EXPECT_EQ(labMac->route, FoundMac::Route::network);
    const auto shown = app->session().macRows();
    const auto labRow = std::find_if(shown.begin(), shown.end(), [](const QVariant& r) { return r.toMap().value("id") == "network:Lab Mac"; });
    ASSERT_NE(labRow, shown.end());
    EXPECT_EQ(labRow->toMap().value("name"), "Lab desk") << "a saved Mac shows by its nickname";
    ASSERT_TRUE(app->shows("deviceRow:remote:AWAYAWAYAWAYAWAY")) << "the saved Mac nobody announces";
    EXPECT_FALSE(app->item("deviceRow:remote:" + QString::fromStdString(saved.macID))) << "a saved Mac found at home gets no away row";
    app->shot("connect-found-light.png");
    app->setDark(true);
    app->shot("connect-found-dark.png");
    app->setDark(false);

    ASSERT_TRUE(app->click(row));
    ASSERT_TRUE(waitFor([&] { return app->session().connected(); }, 20'000)) << app->session().statusText().toStdString();
    EXPECT_EQ(app->session().content(), "stream");
    EXPECT_TRUE(app->shows("streamScreen"));
    EXPECT_TRUE(waitFor([&] { return app->session().client().videoSize().width() > 0; }, 15'000)) << "pictures arrive";
}

TEST_F(AppBonjour, ATapOnAMacThatWantsPairingAsksForItsCodeAndTheCardPairsAndConnects) {
    app->start(WindowDiscovery::Seams::desktop());
    const QString row = "deviceRow:network:Guest Mac";
    ASSERT_TRUE(app->shows(row, 20'000));
    ASSERT_TRUE(app->click(row));
    ASSERT_TRUE(guest->waitFor("shown")) << "the Mac was asked to show its code";
    ASSERT_TRUE(app->shows("addMacCard"));
    EXPECT_EQ(app->item("addTitle")->property("text").toString(), "與 Guest Mac 配對");
    app->shot("connect-home-card-light.png");

    // Cancelling withdraws the ask and the list comes back; a second tap asks again.
    ASSERT_TRUE(app->click("addCancel"));
    EXPECT_TRUE(guest->waitFor("cancel")) << "the Mac was told the ask is withdrawn";
    ASSERT_TRUE(app->shows(row));
    EXPECT_TRUE(app->gone("addMacCard"));
    EXPECT_EQ(app->session().homeAskName(), "");
    ASSERT_TRUE(app->click(row));
    ASSERT_TRUE(app->shows("addMacCard"));
    ASSERT_TRUE(app->shows("codeField"));
    ASSERT_TRUE(app->click("codeField"));
    app->type(QString::fromStdString(guestCode));
    ASSERT_TRUE(app->click("pairButton"));
    ASSERT_TRUE(waitFor([&] { return app->session().connected(); }, 30'000))
        << app->session().statusText().toStdString() << " / " << app->session().pairingText().toStdString();
    ASSERT_EQ(app->store->savedMacs().size(), 3u) << "the Mac is saved beside the two before";
    const auto& macs = app->store->savedMacs();
    EXPECT_TRUE(std::any_of(macs.begin(), macs.end(), [](const SavedMac& m) { return m.name == "Guest Mac"; }));
    EXPECT_EQ(app->session().content(), "stream");
}

TEST_F(AppBonjour, ATapThatAsksForACodeDropsTheKeptReDialOfTheMacBefore) {
    app->start(WindowDiscovery::Seams::desktop());
    // Both rows first, so that neither moves under the click.
    ASSERT_TRUE(app->shows("deviceRow:network:Lab Mac", 20'000));
    ASSERT_TRUE(app->shows("deviceRow:network:Guest Mac", 20'000));
    ASSERT_TRUE(app->click("deviceRow:network:Lab Mac"));
    ASSERT_TRUE(waitFor([&] { return app->session().connected(); }, 20'000)) << app->session().statusText().toStdString();
    // The Mac goes away: the client keeps a re-dial for when it is listed again.
    host->stop();
    ASSERT_TRUE(waitFor([&] { return !app->session().connected() && app->session().client().reconnectRecord(); }, 20'000));
    ASSERT_TRUE(app->shows("deviceRow:network:Guest Mac"));
    ASSERT_TRUE(app->click("deviceRow:network:Guest Mac"));
    ASSERT_TRUE(guest->waitFor("shown")) << "the Mac was asked to show its code";
    EXPECT_FALSE(app->session().client().reconnectRecord()) << "the old Mac could be re-dialled over the person's choice";
}

} // namespace
} // namespace tovi
