#pragma once

// A hash over every listed field of a wire record, so that records which compare equal field by
// field hash equally:
//
//   template <> struct std::hash<tovi::StreamSettings> : tovi::Wire::Hasher<tovi::StreamSettings> {};
//
// Floats hash by value (0.0 and -0.0 alike); an absent optional hashes apart from every present one.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "tovi/core/Wire.h"

namespace tovi::Wire {

namespace detail {

inline std::size_t mixHash(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace detail

template <typename T>
std::size_t hashValue(const T& value) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::hash<T>{}(value == T(0) ? T(0) : value);
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? detail::mixHash(1, hashValue(*value)) : 0;
    } else if constexpr (detail::IsVector<T>::value) {
        std::size_t seed = value.size();
        for (const auto& element : value) seed = detail::mixHash(seed, hashValue(element));
        return seed;
    } else if constexpr (detail::HasFields<T>) {
        std::size_t seed = 0;
        std::apply([&](const auto&... fields) { ((seed = detail::mixHash(seed, hashValue(value.*(fields.member)))), ...); },
                   T::wireFields());
        return seed;
    } else {
        return std::hash<T>{}(value);
    }
}

template <typename T>
struct Hasher {
    std::size_t operator()(const T& value) const noexcept { return hashValue(value); }
};

} // namespace tovi::Wire
