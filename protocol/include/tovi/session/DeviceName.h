#pragma once

// This computer's one name, the same in the greeting, the link statistics and every pairing
// request: the pretty host name the person gave it (systemd's PRETTY_HOSTNAME in
// /etc/machine-info), else its node name, else the device word "computer"; then " (" + the
// machine's hardware name + ")" when that is known.

#include <optional>
#include <string>

namespace tovi::DeviceName {

// Computed once per process.
const std::string& thisComputer();

// The naming rule: `base` absent when neither a pretty name nor the node name could be read.
std::string from(const std::optional<std::string>& base, const std::string& machine);

// The pretty name from the text of a machine-info file, when it names one (cleaned for display).
std::optional<std::string> prettyHostName(const std::string& machineInfo);

// The machine field of the system's identification (its hardware name), empty when unknown.
std::string machine();

} // namespace tovi::DeviceName
