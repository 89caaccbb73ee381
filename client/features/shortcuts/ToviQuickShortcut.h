#pragma once

// One key chord of the shortcut bar: a key (a usage on the USB HID keyboard page) pressed with a
// set of held modifiers, and the title its button shows. Stored as JSON with exactly the keys
// "id", "title", "usage", "modifiers" (the raw bits) and "isBuiltIn", all required.

#include <cstdint>
#include <string>
#include <tuple>

#include "input/KeyModifiers.h"
#include "tovi/core/Uuid.h"
#include "tovi/core/Wire.h"

namespace tovi {

struct ToviQuickShortcut {
    Uuid id;
    std::string title;
    std::uint16_t usage = 0;
    KeyModifiers modifiers;
    bool isBuiltIn = false;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &ToviQuickShortcut::id), Wire::field("title", &ToviQuickShortcut::title),
                          Wire::field("usage", &ToviQuickShortcut::usage),
                          Wire::field("modifiers", &ToviQuickShortcut::modifiers),
                          Wire::field("isBuiltIn", &ToviQuickShortcut::isBuiltIn)};
    }
    bool operator==(const ToviQuickShortcut&) const = default;
};

} // namespace tovi
