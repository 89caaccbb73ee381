#pragma once

// What a session object is made with, so that the real object runs in tests: the two
// schedulers (the main thread and the network queue), the connection factory, the device
// identity, the settings file, the clocks and the subsystems it hands messages to.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "connect/DeviceIdentity.h"
#include "connect/SessionConnection.h"
#include "session/SessionFeatures.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

struct SessionEnvironment {
    std::shared_ptr<Scheduler> main;
    std::shared_ptr<Scheduler> network;
    // Where the host's pictures are decoded; none: on the network queue, as they arrive.
    std::shared_ptr<Scheduler> pictures;
    std::shared_ptr<ConnectionFactory> connections;
    std::shared_ptr<DeviceIdentity> identity;
    // The preferences file (INI); empty uses the app's settings file.
    std::string settingsFile;
    // Seconds since 1970: message stamps and picture ages.
    std::function<double()> wallClock;
    // Monotonic seconds: the clock pings carry.
    std::function<double()> mediaClock;
    SessionFeatures features;

    // The app's environment: a main scheduler over the Qt event loop (call on the main thread),
    // the "orrel.net" queue, the connection layer and the key-store plug-in.
    static SessionEnvironment desktop();
};

} // namespace tovi
