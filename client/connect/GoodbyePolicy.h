#pragma once

// What the Mac's goodbye (or its absence) tells the user, and whether to keep trying to reach it.

#include <optional>
#include <string>
#include <string_view>

#include "tovi/pairing/Goodbye.h"

namespace tovi::GoodbyePolicy {

struct Outcome {
    std::string text;
    bool reconnect = false;
    bool remoteAllowed = false;
    bool storeLink = false;
};

// The reasons worded here; any other reason takes the notice path.
bool isKnownReason(std::string_view reason);
// The Mac's own message, cleaned and cut to 300 characters; none when nothing remains.
std::optional<std::string> message(const Goodbye& goodbye);
Outcome outcome(const std::optional<Goodbye>& goodbye, const std::string& mac, const std::string& device, bool saved);

} // namespace tovi::GoodbyePolicy
