#pragma once

// A viewing code handed over as a link: "velnortovi:" followed by the code, its "|" written as
// "%7C" ("velnortovi:view%7C100.64.0.7%7C41000%7C<key>"). Opening it from the desktop starts
// watching the broadcast it names.
#include <optional>
#include <string>
#include <string_view>

namespace tovi::MirrorLink {

// The viewing code inside a link; nothing for any other link or a code that does not parse.
std::optional<std::string> viewingCode(std::string_view link);

std::string make(std::string_view code);

} // namespace tovi::MirrorLink
