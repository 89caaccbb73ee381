#pragma once

// Records against JSON text, compared by structure: member order and escaping are free.
#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Wire.h"

namespace tovi::testing {

template <typename T>
std::optional<T> decodeText(std::string_view json, std::string* error = nullptr) {
    return Wire::decode<T>(asBytes(json), error);
}

// The record's JSON as written on the wire; null when encoding failed (an empty payload).
template <typename T>
Json encodedJson(const T& value) {
    const auto bytes = Wire::encode(value);
    if (bytes.empty()) return Json();
    return Json::parse(bytes);
}

inline Json json(std::string_view text) {
    return Json::parse(text);
}

} // namespace tovi::testing
