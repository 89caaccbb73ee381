#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "tovi/core/Wire.h"

namespace tovi {

// One Mac display; `id` is its identity. The client's choice of display (kind toviDisplay) is
// the bare id: `Wire::encode(std::uint32_t{id})`.
struct ToviDisplay {
    std::uint32_t id = 0;
    std::string name;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &ToviDisplay::id), Wire::field("name", &ToviDisplay::name)};
    }
    bool operator==(const ToviDisplay&) const = default;
};

} // namespace tovi
