#pragma once

// Publishes the host as "_velnortovi._tcp" with the TXT entries "r" (a recognition tag made with
// the host's recognition key) and "p" (whether pairing is required) through the Avahi daemon.
// Without a reachable daemon it says so once and publishes nothing.

#include <functional>
#include <memory>
#include <string>

#include "tovi/core/Bytes.h"

namespace tovi::testhost {

class BonjourPublisher {
public:
    using Say = std::function<void(const std::string&)>;

    // Nothing when no daemon is reachable (after saying so).
    static std::unique_ptr<BonjourPublisher> start(const std::string& name, std::uint16_t port,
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
