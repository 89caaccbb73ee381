// A session dialled for files only, in process against the reference host: it speaks the
// file-channel protocol, is complete at the channel's first `ready` (no window list), carries
// nothing but file traffic whatever the device tries to send, moves a file each way, and leaves
// no reconnect record when it ends.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "session/SessionServices.h"
#include "session/StreamClient.h"
#include "support/HostRecord.h"
#include "support/SpinUntil.h"
#include "support/Program.h"
#include "testing/MemoryKeyStore.h"
#include "tovi/core/Base64URL.h"
#include "tovi/session/Viewport.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;
using K = StreamMessageKind;

using testing::spinUntil;

// Moves real files both ways between an in-process StreamClient and the reference host over a
// session dialled for files only. start() launches the host, ties the client and its services
// together, pins the printed host key and dials; the tests then work through channel(). Results
// arrive through the event loop, so each step waits with spinUntil. What the host got is judged
// from the files on disk and from its record.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FilesOnlyAgainstHostTest : ::testing::Test {
    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are
    // members declared before app and not locals.
    int argc = 1;
    char name[6] = "files";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    fs::path root = fs::temp_directory_path() / ("tovi-files-only-" + std::to_string(::getpid()));
    std::string record = (root / "record.jsonl").string();
    std::unique_ptr<testing::Program> host;
    std::shared_ptr<SessionServices> services;
    std::unique_ptr<StreamClient> client;
    std::vector<std::string> statuses;

    void SetUp() override { fs::create_directories(root / "device"); }
    void TearDown() override {
        // The client goes before the services that were installed into its features, then the
        // host, and last the folder that holds the files of both.
        client.reset();
        services.reset();
        host.reset();
        fs::remove_all(root);
    }

    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--no-bonjour", "--open-door", "--size", "160x96",
                                           "--fps", "5", "--state", (root / "host").string(), "--record", record};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<testing::Program>(arguments);
        const auto listening = host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        const auto key = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        ASSERT_TRUE(listening && key);

        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<testing::MemoryKeyStore>());
        environment.settingsFile = (root / "tovi.conf").string();
        // The services need the client and the client is built with the services' features. The
        // handle breaks the circle: it is passed on empty and gets the client once that exists.
        auto handle = std::make_shared<ClientHandle>();
        ServiceOptions options;
        options.files = fileContext(handle);
        services = SessionServices::make(portFor(environment.main, handle), std::move(options));
        // Must come before the environment is moved into the client, or the client would be built
        // without these features.
        services->install(environment.features);
        client = std::make_unique<StreamClient>(std::move(environment));
        handle->set(*client);
        // Hooked up before connect(), so that the first status, given while dialling, is caught as
        // well.
        QObject::connect(client.get(), &StreamClient::published, [this](const QString& property, const QVariant& value) {
            if (property == "status") statuses.push_back(value.toString().toStdString());
        });
        // The host key is pinned as saved trust, and DialReason::files in the last argument is
        // what makes this a files-only session.
        ASSERT_TRUE(client->connect(
            net::Endpoint{"127.0.0.1", static_cast<std::uint16_t>(std::stoi((*listening)[1]))}, "Studio", false,
            std::nullopt, std::nullopt, DiscoveryPolicy::HomeTrust::saved(*Base64URL::decode((*key)[1].str())),
            HomeRow{"remote:studio", false, {}, true}, std::nullopt, DialReason::files));
        ASSERT_TRUE(spinUntil([&] { return client->connected(); }, 10)) << client->status().toStdString();
    }
    // Valid only while there is a channel: from the first ready until the session ends, after
    // which the binding holds none.
    ToviFileChannel& channel() { return *services->files->channel(); }
    // A set keeps which kinds occurred and drops their number and order, so the check does not
    // depend on how often something was sent.
    std::set<std::string> recordedKinds() {
        const auto kinds = testing::recordedKinds(record);
        return {kinds.begin(), kinds.end()};
    }
};

TEST_F(FilesOnlyAgainstHostTest, CompleteAtTheFirstReadyAndCarriesOnlyFiles) {
    start();
    EXPECT_EQ(client->status().toStdString(), "已連線傳檔");
    // The whole list is compared, so a status that shows only for a moment between these two would
    // fail as well.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Connecting to Studio\u2026", "已連線傳檔"}))
        << "never \"Connected to …\": the session is complete without a window list";
    EXPECT_TRUE(client->windows().empty());
    ASSERT_TRUE(services->files->channel());
    EXPECT_TRUE(channel().state().filesOnly);
    EXPECT_FALSE(channel().state().supportsChat) << "a files-only channel has no chat";
    EXPECT_EQ(channel().state().peer, "Studio");
    EXPECT_TRUE(host->await(std::regex("files-only session from"))) << "dialled over the file-channel protocol";

    // What the screens might still try to send is dropped before it leaves.
    client->sendRecord(K::viewport, Viewport{640, 400, 2.0, std::nullopt, 60});
    // Nothing is checked at once; that these were dropped shows further down, where the host's
    // record holds no kind but file traffic.
    client->send(K::clipboard, {});
    client->send(K::pairingWanted, {});

    const auto sent = root / "device" / "report.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is offered.
    std::ofstream(sent) << "one file for the Mac\n";
    channel().offer(sent);
    const auto arrived = root / "host" / "received" / "report.txt";
    ASSERT_TRUE(spinUntil([&] { return fs::exists(arrived); }, 10)) << channel().state().note;
    EXPECT_EQ(readText(arrived), "one file for the Mac\n");
    // The file's existence shows only the host's side; this waits until the device's channel has
    // finished too.
    ASSERT_TRUE(spinUntil([&] { return channel().state().phase == ToviFileChannel::Phase::idle; }, 5));

    // Pings keep the connection watched; everything else the host saw is the file channel.
    spinUntil([] { return false; }, 0.6);
    auto kinds = recordedKinds();
    // Erasing a kind that is not in the set does nothing, so the test passes whether or not a ping
    // was sent in that time.
    kinds.erase("hello");
    kinds.erase("ping");
    // Equality also demands that toviFile is there, so an empty record fails.
    EXPECT_EQ(kinds, (std::set<std::string>{"toviFile"}));

    // The Mac goes away: the session ends and nothing is kept to dial it again.
    host->stop();
    ASSERT_TRUE(spinUntil([&] { return !client->connected(); }, 10));
    EXPECT_FALSE(client->reconnectRecord().has_value());
    EXPECT_FALSE(services->files->channel()) << "the channel ends with the session";
}

TEST_F(FilesOnlyAgainstHostTest, TakesTheMacsOfferIntoTheChosenFolder) {
    const auto offered = root / "from-mac.txt";
    // Written before start(), because the host is given the path on its command line.
    std::ofstream(offered) << "sent by the Mac";
    start({"--offer", offered.string()});
    // start() returns once the session is connected, and the offer may come after that. The
    // channel must have reached the offered phase before accept() is called.
    ASSERT_TRUE(spinUntil([&] { return channel().state().phase == ToviFileChannel::Phase::offered; }, 10));
    EXPECT_EQ(channel().state().name, "from-mac.txt");
    const auto folder = root / "device" / "inbox";
    fs::create_directories(folder);
    channel().accept(folder);
    ASSERT_TRUE(spinUntil([&] { return fs::exists(folder / "from-mac.txt"); }, 10)) << channel().state().note;
    EXPECT_EQ(readText(folder / "from-mac.txt"), "sent by the Mac");
    EXPECT_TRUE(client->connected());
}

} // namespace
} // namespace tovi
