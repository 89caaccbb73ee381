#pragma once

// The payload of the clipboard message kind (both directions): the subscribe payload has no
// members, the stop payload only `stop`, a text payload only `text`.

#include <cstddef>
#include <optional>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/core/Wire.h"

namespace tovi {

struct Clipboard {
    // The largest text, in UTF-8 bytes.
    static constexpr std::size_t maxTextBytes = 262144;

    std::optional<std::string> text;
    std::optional<Bytes> image; // carried only; clipboard images travel as a message kind of their own
    std::optional<bool> stop;   // true: the device ends its subscription to the Mac's clipboard

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("text", &Clipboard::text), Wire::field("image", &Clipboard::image),
                          Wire::field("stop", &Clipboard::stop)};
    }
    bool operator==(const Clipboard&) const = default;
};

} // namespace tovi
