#pragma once

// What the VPN setup guide needs that is not layout: the provider's pages, two fixed texts and the
// checks on what the user types. It only classifies text; it never touches the VPN or the network.

#include "tovi/session/ParsedAddress.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovi::ToviSetupRules {

// The provider's pages (configuration of the build).
std::string_view signup();
std::string_view pricing();
std::string_view iOSDownload();
std::string_view macDownload();
// The VPN app for this computer, the controlling device.
std::string_view controllerDownload();
std::string_view instructions();
std::string_view onDemand();

// The suffix under which the provider names its devices, a dot and two labels (".ts.net").
std::string_view nameSuffix();

const std::string& addressHint();
inline constexpr std::string_view noConnection =
    "尚未連上 Mac。先確認兩台裝置的 Tailscale 都顯示已連線，並使用同一個帳號。";

// The typed address when it is a VPN address (100.64.0.0/10, fd7a:115c:a1e0::/48, or a device
// name of at least four labels under the provider's suffix), as the parser gave it, port kept.
std::optional<ParsedAddress> tailAddress(std::string_view typed);

// The characters "0" to "9" of the typed code, in order.
std::string codeDigits(std::string_view typed);

// A VPN address and a code of exactly 12 digits, grouped with nothing but spaces and "-".
bool canPair(std::string_view address, std::string_view code);

} // namespace tovi::ToviSetupRules
