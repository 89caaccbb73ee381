// The remote-access guide's last step pairs over the VPN: the reference host listens on an
// address of the VPN's range (100.64.0.0/10) inside a network namespace this test makes, the
// program runs in that namespace, and the person walks the guide's four steps, types the host's
// address with its port and its code, and pairs; the saved Mac then connects. A mistyped code
// shows the step's failure rows first. Skipped without root (label netns).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QtQml/QQmlExtensionPlugin>

#include <regex>

#include "AppUnderTest.h"
#include "SheetDriving.h"
#include "ToviSetupRules.h"
#include "support/Program.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::waitFor;

const std::string vpnAddress = "100.101.102.103";

std::string ipTool() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

struct GuideNetns : ::testing::Test {
    const std::string tag = std::to_string(::getpid() % 100000);
    const std::string space = "tvguide" + tag;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-guide-netns-" + tag);
    bool made = false;
    int original = -1;
    std::unique_ptr<testing::Program> host;
    std::unique_ptr<testing::AppUnderTest> app;
    std::uint16_t port = 0;
    std::string code;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        if (::getuid() != 0) GTEST_SKIP() << "network namespaces need root";
        const auto ip = ipTool();
        if (ip.empty()) GTEST_SKIP() << "the ip tool is not installed";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // One namespace whose loopback also carries an address of the VPN's range.
        const std::string make = ip + " netns add " + space + " && " + ip + " -n " + space + " link set lo up && " + ip + " -n " + space +
                                 " addr add " + vpnAddress + "/32 dev lo";
        made = std::system((make + " 2>/dev/null").c_str()) == 0;
        if (!made) GTEST_SKIP() << "cannot make a network namespace";
        host = std::make_unique<testing::Program>(
            std::vector<std::string>{"netns", "exec", space, std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost", "--listen",
                                     vpnAddress + ":0", "--no-bonjour", "--size", "640x400", "--fps", "15", "--state",
                                     (folder / "host").string()},
            ip);
        const auto listening = host->await(std::regex(R"(listening on 100\.101\.102\.103:(\d+))"));
        const auto shown = host->await(std::regex(R"(pairing code: (\d{4} \d{4} \d{4}))"));
        ASSERT_TRUE(listening && shown);
        port = static_cast<std::uint16_t>(std::stoi((*listening)[1].str()));
        code = (*shown)[1].str();

        // The program runs in the namespace; the display is reached by its socket file.
        original = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(("/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(target, 0);
        ASSERT_EQ(::setns(target, CLONE_NEWNET), 0);
        ::close(target);
        app = std::make_unique<testing::AppUnderTest>(folder / "app");
        app->makeApplication();
        app->start();
    }
    void TearDown() override {
        app.reset();
        if (original >= 0) {
            ::setns(original, CLONE_NEWNET);
            ::close(original);
        }
        host.reset();
        if (made) [[maybe_unused]] const int status = std::system((ipTool() + " netns del " + space + " 2>/dev/null").c_str());
        std::filesystem::remove_all(folder);
    }

    bool press(const QString& name) { return testing::pressInSheet(*app, name); }
    void fill(const QString& field, const std::string& value) {
        ASSERT_TRUE(press(field));
        app->type(QString::fromStdString(value));
    }
};

TEST_F(GuideNetns, TheLastStepPairsWithAMacAtItsVpnAddressAndTheMacConnects) {
    ASSERT_TRUE(app->click("tovi.tailscale"));
    ASSERT_TRUE(press("tovi.guide.haveAccount"));
    ASSERT_TRUE(press("tovi.guide.confirmDevice"));
    ASSERT_TRUE(press("tovi.guide.next"));
    ASSERT_TRUE(press("tovi.guide.readyMac"));
    ASSERT_TRUE(app->shows("tovi.guide.pairStep"));
    const std::string address = vpnAddress + ":" + std::to_string(port);
    ASSERT_TRUE(ToviSetupRules::tailAddress(address)) << "the host's place is a VPN address";

    // A mistyped code: the failure rows, with the advice about the VPN.
    auto wrong = code;
    wrong.back() = wrong.back() == '9' ? '0' : char(wrong.back() + 1);
    fill("tovi.guide.address", address);
    fill("tovi.guide.code", wrong);
    ASSERT_TRUE(press("tovi.guide.pair"));
    ASSERT_TRUE(app->shows("tovi.guide.failed", 20'000)) << app->session().pairingKind().toStdString();
    EXPECT_FALSE(app->item("tovi.guide.problem")->property("text").toString().isEmpty());
    app->shot("guide-pair-failed-light.png");

    fill("tovi.guide.code", code);
    ASSERT_TRUE(press("tovi.guide.pair"));
    ASSERT_TRUE(waitFor([&] { return app->session().connected(); }, 30'000))
        << app->session().statusText().toStdString() << " / " << app->session().pairingText().toStdString();
    EXPECT_EQ(app->session().content(), "stream");
    const auto saved = app->store->savedMacs();
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_TRUE(saved.front().typedAddresses && !saved.front().typedAddresses->empty());
    EXPECT_EQ(saved.front().typedAddresses->front().host, vpnAddress);
}

} // namespace
} // namespace tovi
