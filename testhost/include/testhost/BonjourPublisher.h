#pragma once

// Publishes the host as "_velnortovi._tcp" with the TXT entries "r" (a recognition tag made with
// the host's recognition key) and "p" (whether pairing is required) through the Avahi daemon.
// Without a reachable daemon it says so once and publishes nothing. It publishes only on the
// interfaces that carry the addresses the host listens on, each with that address's port and
// family, so a client never finds the host where it does not listen.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tovi/core/Bytes.h"

namespace tovi::testhost {

class BonjourPublisher {
public:
    using Say = std::function<void(const std::string&)>;

    struct Where {
        std::string address; // a numeric IPv4 or IPv6 address the host listens on
        std::uint16_t port = 0;
    };

    // Nothing when no daemon is reachable (after saying so) or no address lies on an interface.
    static std::unique_ptr<BonjourPublisher> start(const std::string& name, const std::vector<Where>& where,
                                                   const Bytes& recognitionKey, bool requirePairing, Say say);
    ~BonjourPublisher();
    BonjourPublisher(const BonjourPublisher&) = delete;
    BonjourPublisher& operator=(const BonjourPublisher&) = delete;

    struct State;

private:
    explicit BonjourPublisher(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace tovi::testhost
