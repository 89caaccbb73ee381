#pragma once

// A real session object with its services, dialled over loopback to a tovi-testhost it starts.
// Qt's event loop (a QCoreApplication the test owns) runs the main thread's work.

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "session/SessionServices.h"
#include "session/StreamClient.h"
#include "support/SpinUntil.h"
#include "support/Program.h"
#include "testing/MemoryKeyStore.h"
#include "tovi/core/Base64URL.h"

namespace tovi::testing {


struct ServicesSession {
    std::unique_ptr<Program> host;
    std::shared_ptr<SessionServices> services;
    std::unique_ptr<StreamClient> client;

    // Starts the host (listening on loopback with an open door, plus `arguments`) and dials it as
    // the saved "Test Mac"; `options` gets its `files.filesOnly` here, and `prepare` may fill the
    // rest once the session's main scheduler is known. True once connected.
    bool open(const std::vector<std::string>& arguments, ServiceOptions options, const std::filesystem::path& settings,
              const std::function<void(ServiceOptions&, const std::shared_ptr<Scheduler>& main)>& prepare = {}) {
        std::vector<std::string> all{"--listen", "127.0.0.1:0", "--no-bonjour", "--open-door", "--size", "160x96",
                                     "--fps", "5"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        host = std::make_unique<Program>(all);
        const auto listening = host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        const auto key = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        if (!listening || !key) return false;

        auto environment = SessionEnvironment::desktop();
        environment.identity = std::make_shared<DeviceIdentity>(std::make_shared<MemoryKeyStore>());
        environment.settingsFile = settings.string();
        auto handle = std::make_shared<ClientHandle>();
        options.files.filesOnly = [handle] { return filesOnlySession(*handle); };
        if (prepare) prepare(options, environment.main);
        services = SessionServices::make(portFor(environment.main, handle), std::move(options));
        services->install(environment.features);
        client = std::make_unique<StreamClient>(std::move(environment));
        handle->set(*client);
        return client->connect(
                   net::Endpoint{"127.0.0.1", static_cast<std::uint16_t>(std::stoi((*listening)[1]))}, "Test Mac",
                   false, std::nullopt, std::nullopt,
                   DiscoveryPolicy::HomeTrust::saved(*Base64URL::decode((*key)[1].str())),
                   HomeRow{"address", false, {}, true}) &&
               spinUntil([&] { return client->connected(); }, 10);
    }
    void close() {
        client.reset();
        services.reset();
        if (host) host->stop();
        host.reset();
    }
};

} // namespace tovi::testing
