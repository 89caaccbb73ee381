#pragma once

// The command line of tovi-connect:
//   tovi-connect ADDRESS:PORT --pin FINGERPRINT [--device-key FILE] [--for SECONDS] [--no-window]
//   tovi-connect ADDRESS:PORT --pair CODE [...]   or   tovi-connect --pair LINK [...]

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/net/Endpoint.h"

namespace tovi {

struct ConnectOptions {
    net::Endpoint address;
    std::string addressText;
    Bytes pin; // 32 bytes; empty when pairing first
    std::optional<std::string> pair; // a code (with the address) or a pairing link
    std::optional<std::string> deviceKey;
    std::optional<double> seconds;
    bool window = true;
};

struct ConnectUsage {
    std::string text;
};

std::variant<ConnectOptions, ConnectUsage> parseConnectOptions(const std::vector<std::string>& arguments);

} // namespace tovi
