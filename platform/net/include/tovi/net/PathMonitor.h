#pragma once

// Watches this machine's network path: which interfaces are up and which addresses they carry.
// The handler gets the current path once after start() and again after every change, on the
// given Scheduler, until cancel().

#include <functional>
#include <memory>
#include <vector>

#include "tovi/core/Scheduler.h"
#include "tovi/net/InterfaceCatalog.h"

namespace tovi::net {

struct Path {
    bool satisfied = false; // some interface other than loopback is up and has an address
    std::vector<InterfaceInfo> interfaces; // up, not loopback, with an address, in the system's order
    std::vector<InterfaceAddress> addresses; // every address of every interface
    bool operator==(const Path&) const = default;
};

// The path as it is now.
Path currentPath();

class PathMonitor {
public:
    using Handler = std::function<void(const Path&)>;
    virtual ~PathMonitor() = default;
    virtual void start(Scheduler& queue, Handler handler) = 0;
    // After it returns no handler runs. Idempotent.
    virtual void cancel() = 0;
};

// On rtnetlink link and address notifications, with getifaddrs snapshots.
std::unique_ptr<PathMonitor> makeNetlinkPathMonitor();

} // namespace tovi::net
