#pragma once

// Browses one Bonjour service type and reports the full set of resolved services after every
// change, with their TXT records and the interfaces each was seen on. Results and states are
// posted to the Scheduler given to start() (the session's network queue); nothing is reported
// after cancel() returns.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tovi/core/Scheduler.h"
#include "tovi/net/Endpoint.h"
#include "tovi/net/InterfaceCatalog.h"
#include "tovi/pairing/HomeDoorTXT.h"

namespace tovi::dnssd {

inline constexpr const char* serviceType = "_velnortovi._tcp";

struct BrowseResult {
    std::string name; // the service name
    std::string type;
    std::string domain;
    net::Endpoint endpoint; // a resolved address of the service (IPv4 first; link-local IPv6 with "%interface")
    std::vector<net::InterfaceInfo> interfaces; // where it was seen, in the order first seen
    std::optional<std::vector<HomeDoorTXT::TXTEntry>> txt; // absent when the record carried none
    // Every IPv6 link-local address it resolved to, each with "%interface": the only kind a dial
    // can bind to a cable, even where `endpoint` is an IPv4 address. A Mac has one of its own on
    // each link, so the cable's is among them whichever link answered first.
    std::vector<net::Endpoint> linkLocal = {};

    // The value of the first entry with this key in any letter case; absent without one or without a value.
    std::optional<std::string> txtValue(std::string_view key) const;
    bool operator==(const BrowseResult&) const;
};

class BonjourBrowser {
public:
    enum class State { setup, ready, waiting, failed, cancelled };
    using ResultsHandler = std::function<void(const std::vector<BrowseResult>&)>;
    // `error`: the browse service's error code with waiting and failed.
    using StateHandler = std::function<void(State, std::optional<int> error)>;

    virtual ~BonjourBrowser() = default;
    virtual void setResultsHandler(ResultsHandler handler) = 0;
    virtual void setStateHandler(StateHandler handler) = 0;
    virtual void start(Scheduler& queue) = 0;
    virtual void cancel() = 0; // idempotent; nothing is reported afterwards
};

// On the system's Avahi daemon (reached over the D-Bus system bus; DBUS_SYSTEM_BUS_ADDRESS applies).
std::unique_ptr<BonjourBrowser> makeAvahiBrowser(std::string type = serviceType);

} // namespace tovi::dnssd
