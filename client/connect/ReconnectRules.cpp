#include "connect/ReconnectRules.h"

namespace tovi::DiscoveryPolicy {

std::string reconnectLine(const std::string& mac, int failed, bool direct) {
    if (failed >= 12) return "Stopped trying to reach " + mac + ". Tap it to try again.";
    if (failed < 3) return "Reconnecting to " + mac + (direct ? " directly\u2026" : "\u2026");
    return mac + " isn\u2019t answering. It may be asleep. Velnor Tovi keeps trying, or tap it to try now.";
}

} // namespace tovi::DiscoveryPolicy
