/*
 * Declares plain records that the codec reaches through wireFields, a tuple pairing each key with
 * a member pointer. Sample holds Inner both on its own and in a list, so one value carries
 * integers, floating-point numbers, text, bytes, an enumeration, optionals and arrays at once. The
 * defaulted comparisons let a decoded copy be checked against its source.
 */
#pragma once

// Small records that exercise every rule of the codec, shared by the codec's tests, its fuzz
// entry and its benchmark.
#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tovi/session/StreamSource.h"
#include "tovi/core/Wire.h"

namespace tovi::samples {

using Source = StreamSource; // a one-key enumeration with and without values

enum class Action { close, minimize, fullScreen };
// Names stand in the order of the enumerators, so minimize, with value 1, lines up with index 1.
constexpr std::array<std::string_view, 3> wireNames(Action) { return {"close", "minimize", "fullScreen"}; }

struct Inner {
    std::int32_t count = 0;
    std::optional<std::string> label;
    // A member left out here would still count in operator==, so a decoded copy could differ from
    // its source.
    static constexpr auto wireFields() {
        return std::tuple{Wire::field("count", &Inner::count), Wire::field("label", &Inner::label)};
    }
    bool operator==(const Inner&) const = default;
};

struct Sample {
    std::uint32_t id = 0;
    std::int64_t offset = 0;
    std::uint8_t level = 0;
    double scale = 0;
    float ratio = 0;
    bool enabled = false;
    std::string name;
    Bytes data;
    Uuid token;
    Action action = Action::close;
    Source source;
    std::vector<std::optional<std::uint32_t>> slots;
    std::optional<Inner> inner;
    // An absent list and an empty one are different values here.
    std::optional<std::vector<Inner>> history;
    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &Sample::id),         Wire::field("offset", &Sample::offset),
                          Wire::field("level", &Sample::level),   Wire::field("scale", &Sample::scale),
                          Wire::field("ratio", &Sample::ratio),   Wire::field("enabled", &Sample::enabled),
                          Wire::field("name", &Sample::name),     Wire::field("data", &Sample::data),
                          Wire::field("token", &Sample::token),   Wire::field("action", &Sample::action),
                          Wire::field("source", &Sample::source), Wire::field("slots", &Sample::slots),
                          Wire::field("inner", &Sample::inner),   Wire::field("history", &Sample::history)};
    }
    bool operator==(const Sample&) const = default;
};

} // namespace tovi::samples
