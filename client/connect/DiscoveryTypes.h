#pragma once

// The values the discovery and dial rules share: how a home row is reached, the pairing door a
// Mac advertises, the trust of a home session and the home verdict.

#include <optional>
#include <string>
#include <variant>

#include "tovi/core/Bytes.h"

namespace tovi::DiscoveryPolicy {

enum class Method { wired, wifi, direct };

// The pairing door read from a row's TXT record: none (an older host), pairing required, open.
enum class HomeDoor { plain, pairingRequired, open };

// How a home session trusts its Mac: the saved Mac's pinned key, or the key an open door shows
// (the one seen on an earlier connection, or any key on a person's first tap). There is no
// session without TLS.
struct HomeTrust {
    struct Saved {
        Bytes pin; // 32 bytes
        bool operator==(const Saved&) const = default;
    };
    struct Open {
        std::optional<Bytes> seen;
        bool operator==(const Open&) const = default;
    };
    std::variant<Saved, Open> value;

    static HomeTrust saved(Bytes pin) { return {Saved{std::move(pin)}}; }
    static HomeTrust open(std::optional<Bytes> seen = std::nullopt) { return {Open{std::move(seen)}}; }
    // The fingerprint the handshake must show; none accepts any Mac that shows a key.
    std::optional<Bytes> pin() const;
    bool operator==(const HomeTrust&) const = default;
};

// The home verdict on a row.
enum class HomeDial {
    pair,      // start a same-network pairing ask (only when tapped)
    pairAgain, // the saved Mac removed this device: ask again (only when tapped)
    pinned,    // dial with the saved Mac's pinned key
    open,      // the door is open and nothing is saved: trust the key it shows
    tooOld,    // the host announces no door: refuse with the update text
    skip,      // an automatic dial that would need the user
};

// The wording state of a home row.
struct RowWord {
    enum class Kind { method, notPaired, openDoor, pairsOverCable, updateOrrel };
    Kind kind = Kind::notPaired;
    std::optional<Method> method;
    bool operator==(const RowWord&) const = default;
};

} // namespace tovi::DiscoveryPolicy
