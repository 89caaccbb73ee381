#pragma once

// A StreamClient on virtual time: both schedulers are ManualSchedulers, connections are scripted
// and the key lives in memory.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "session/StreamClient.h"
#include "support/FakeConnection.h"
#include "testing/MemoryKeyStore.h"

namespace tovi::testing {

struct ClientFixture : ::testing::Test {
    std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>();
    std::shared_ptr<ManualScheduler> network = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
    std::string settingsFile = (std::filesystem::temp_directory_path() /
                                ("tovi-client-" + std::to_string(::getpid()) + ".conf")).string();
    std::unique_ptr<StreamClient> client;
    std::vector<std::string> published;
    // The session's menu feature, when a test installs one before makeClient().
    std::shared_ptr<MenuFeature> menus;
    // The media clock the session reads (pings carry it; round trips are measured on it).
    double mediaNow = 50.0;

    void SetUp() override {
        std::filesystem::remove(settingsFile);
        makeClient();
    }
    void makeClient() {
        client.reset();
        SessionEnvironment environment;
        environment.main = main;
        environment.network = network;
        environment.connections = factory;
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<MemoryKeyStore>());
        environment.settingsFile = settingsFile;
        environment.wallClock = [] { return 1000.0; };
        environment.mediaClock = [this] { return mediaNow; };
        if (menus) environment.features.menus = menus;
        client = std::make_unique<StreamClient>(std::move(environment));
        QObject::connect(client.get(), &StreamClient::published, [this](const QString& name, const QVariant& value) {
            published.push_back(name.toStdString() + "=" + value.toString().toStdString());
        });
    }
    void TearDown() override {
        client.reset();
        std::filesystem::remove(settingsFile);
    }

    void run() {
        for (int i = 0; i < 10 && (network->runPending() + main->runPending()) > 0; ++i) {
        }
    }
    void advance(double seconds) {
        main->advance(Seconds(seconds));
        run();
    }
    // Dials a pinned Mac at a host and port and returns its connection.
    std::shared_ptr<FakeConnection> dial(std::optional<DialEndpoint> fallback = std::nullopt) {
        EXPECT_TRUE(client->connect(net::Endpoint{"127.0.0.1", 7455}, "Studio", false, std::nullopt, fallback,
                                    DiscoveryPolicy::HomeTrust::saved(Bytes(32, 1)), HomeRow{"address", false, {}, true}));
        run();
        return factory->made.back();
    }
    void ready(FakeConnection& connection) {
        connection.report(net::ConnectionState::ready);
        run();
    }
    // Delivers one host message through the reader.
    void host(FakeConnection& connection, StreamMessageKind kind, Bytes payload) {
        auto bytes = StreamMessage{kind, 999.0, false, std::move(payload)}.serialized();
        while (!bytes.empty()) {
            ASSERT_FALSE(connection.receives.empty()) << "the reader asked for nothing";
            bytes = connection.feed(std::move(bytes));
            run();
        }
    }
    // The kinds written after the greeting, and the payload of the last one of `kind`.
    static Bytes lastPayload(const FakeConnection& connection, StreamMessageKind kind) {
        for (auto it = connection.written.rbegin(); it != connection.written.rend(); ++it)
            if (StreamMessage::parseHeader(*it)->kind == kind)
                return Bytes(it->begin() + StreamMessage::headerLength, it->end());
        return {};
    }
};

} // namespace tovi::testing
