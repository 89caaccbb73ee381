// The session object in process against the reference host: the real schedulers, the connection
// layer and a key in memory. The gates hold on the wire: what view-only drops never reaches the host.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "session/SessionLink.h"
#include "session/StreamClient.h"
#include "support/ClientFixture.h"
#include "support/HostRecord.h"
#include "support/SpinUntil.h"
#include "support/Program.h"
#include "tovi/core/Base64URL.h"
#include "tovi/session/InputEvent.h"

namespace tovi {
namespace {

using K = StreamMessageKind;

using testing::spinUntil;

// Runs the real client session against a host started as a separate process and judges the result
// by what that host wrote down. The test reads the port and key from the host's output, connects
// with them, sends messages with view-only on and then off, stops the host and reads its record
// file. Folder and record file belong to one test, made in SetUp and removed in TearDown.
struct SessionAgainstHostTest : ::testing::Test {
    int argc = 1;
    char name[8] = "session";
    char* argv[1] = {name};
    // Qt keeps a reference to argc and uses argv for as long as the application lives, so both are
    // members declared before it.
    QCoreApplication app{argc, argv};
    std::string folder = (std::filesystem::temp_directory_path() / ("tovi-session-host-" + std::to_string(::getpid()))).string();
    std::string record = folder + "/record.jsonl";

    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(SessionAgainstHostTest, ViewOnlyDropsInputAndCommandsButNotTheViewport) {
    // Port 0 lets the system pick a free port, so the real one has to be read from the output
    // below.
    testing::Program host({"--listen", "127.0.0.1:0", "--no-bonjour", "--open-door", "--size", "160x96", "--fps", "10",
                           "--record", record});
    const auto listening = host.await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
    // 43 base64url characters carry 258 bits, enough for a 32-byte key without padding.
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(listening && key);

    auto environment = SessionEnvironment::desktop();
    // The identity lives in memory and the settings go to the test's folder, so nothing of this
    // device outlives the run.
    environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
    environment.settingsFile = folder + "/tovi.conf";
    StreamClient client(std::move(environment));
    ASSERT_TRUE(client.connect(net::Endpoint{"127.0.0.1", static_cast<std::uint16_t>(std::stoi((*listening)[1]))},
                               "Test Mac", false, std::nullopt, std::nullopt,
                               DiscoveryPolicy::HomeTrust::saved(*Base64URL::decode((*key)[1].str())),
                               HomeRow{"address", false, {}, true}));
    ASSERT_TRUE(spinUntil([&] { return client.connected(); }, 10));
    EXPECT_EQ(client.status().toStdString(), "Connected to Test Mac");

    client.setViewOnly(true);
    client.sendRecord(K::input, InputEvent{InputEvent::Pointer{PointerAction::leftDown, 0.5, 0.5}});
    client.send(K::changeSettings, toBytes("{\"token\":5}"));
    Viewport viewport;
    viewport.width = 800;
    viewport.height = 600;
    client.sendViewport(viewport);
    client.setViewOnly(false);
    // A move, unlike the press sent under view-only, so the record tells which of the two got
    // through.
    client.sendRecord(K::input, InputEvent{InputEvent::Pointer{PointerAction::move, 0.25, 0.25}});
    // The host answers pings with the same bytes: once it echoed this one, all of the above arrived.
    client.send(K::ping, Bytes(8, 0x42));
    // The condition never holds, so this runs for the full half second while messages travel.
    spinUntil([] { return false; }, 0.5);
    ASSERT_TRUE(host.stop());

    std::vector<nlohmann::json> inputs;
    bool viewportSeen = false, settingsSeen = false;
    for (const auto& line : testing::hostRecord(record)) {
        if (line["kind"] == "input") inputs.push_back(line["payload"]);
        // The width of 800 marks the viewport sent above.
        if (line["kind"] == "viewport" && line["payload"]["width"] == 800.0) viewportSeen = true;
        if (line["kind"] == "changeSettings") settingsSeen = true;
    }
    EXPECT_TRUE(viewportSeen);
    EXPECT_FALSE(settingsSeen);
    ASSERT_EQ(inputs.size(), 1u); // only the move sent after view-only ended
    EXPECT_EQ(inputs[0]["pointer"]["_0"], "move");
}

} // namespace
} // namespace tovi
