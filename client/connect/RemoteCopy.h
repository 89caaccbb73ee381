#pragma once

// The wording of every away-dial failure.

#include <optional>
#include <string>

#include "RemoteDialPolicy.h"

namespace tovi::RemoteCopy {

// The VPN's name for a VPN address, when one can be told.
std::optional<std::string> vpnLabel(const RemoteDialPolicy::Candidate& candidate);
std::optional<std::string> vpnLabel(const MacAddress& address);

std::string dialFailure(RemoteDialPolicy::Failure failure, const std::string& mac,
                        const std::optional<RemoteDialPolicy::Candidate>& candidate,
                        const std::optional<std::string>& vpnName, const std::string& device);

} // namespace tovi::RemoteCopy
