#pragma once

// Reading a stored JSON array element by element, so that one damaged element (or a text cut off
// by a crashed write) costs only itself. Never throws.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tovi/core/Wire.h"

namespace tovi::StoredList {

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// Calls `take` with each element of a top-level JSON array, in order; `take` answers whether it
// could use the element. After an element that does not parse or is refused, reading goes on at
// the next object that follows a comma, so that one damaged record costs only itself. Answers
// whether the text was a complete array of which every element was taken.
bool eachElement(std::string_view text, const std::function<bool(const Json&)>& take);

template <typename T>
struct Read {
    std::vector<T> items;
    bool whole = false; // every element was read
};

// Each element parsed and decoded on its own; `keep` may refuse a decoded one. Ill-formed UTF-8 is
// replaced before parsing (and counts as damage).
template <typename T, typename Keep>
Read<T> read(std::string_view stored, Keep keep) {
    const std::string text = validUtf8(stored);
    Read<T> out;
    const bool whole = eachElement(text, [&](const Json& json) {
        auto item = Wire::fromJson<T>(json);
        if (!item || !keep(*item)) return false;
        out.items.push_back(std::move(*item));
        return true;
    });
    out.whole = whole && text == stored;
    return out;
}

// Compact JSON, keys sorted; nothing when an element has no JSON form (a non-finite number).
// Ill-formed UTF-8 in a text is replaced, never refused.
template <typename T>
std::optional<std::string> encode(const std::vector<T>& items) {
    Json array = Json::array();
    for (const auto& item : items) {
        auto json = Wire::toJson(item);
        if (!json) return std::nullopt;
        array.push_back(std::move(*json));
    }
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace tovi::StoredList
