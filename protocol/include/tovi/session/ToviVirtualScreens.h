#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tovi/core/Wire.h"

namespace tovi {

// The host's virtual-screen slots (kind toviVirtualScreens, host to client).
struct ToviVirtualScreens {
    static constexpr std::size_t limit = 3;

    std::vector<std::optional<std::uint32_t>> ids; // per slot: the screen's display id, or empty
    std::optional<std::string> error;              // why the last change failed

    // A message with any other number of slots is ignored by the session.
    bool hasEverySlot() const { return ids.size() == limit; }

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("ids", &ToviVirtualScreens::ids),
                          Wire::field("error", &ToviVirtualScreens::error)};
    }
    bool operator==(const ToviVirtualScreens&) const = default;
};

// A change of one slot (kind toviVirtualScreens, client to host): a removal carries `slot` and
// `removeID` only; a creation carries the size, scale 2 and `autoSelect` true.
struct ToviVirtualScreenChange {
    std::int64_t slot = 0; // 0 to ToviVirtualScreens::limit - 1
    std::optional<std::uint32_t> removeID;
    std::optional<std::int64_t> widthPt;
    std::optional<std::int64_t> heightPt;
    std::optional<std::int64_t> scale;
    std::optional<bool> autoSelect;

    static ToviVirtualScreenChange removal(std::int64_t slot, std::uint32_t displayID) {
        return {slot, displayID, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }
    static ToviVirtualScreenChange creation(std::int64_t slot, std::int64_t widthPt, std::int64_t heightPt) {
        return {slot, std::nullopt, widthPt, heightPt, 2, true};
    }

    static constexpr auto wireFields() {
        using C = ToviVirtualScreenChange;
        return std::tuple{Wire::field("slot", &C::slot),       Wire::field("removeID", &C::removeID),
                          Wire::field("widthPt", &C::widthPt), Wire::field("heightPt", &C::heightPt),
                          Wire::field("scale", &C::scale),     Wire::field("autoSelect", &C::autoSelect)};
    }
    bool operator==(const ToviVirtualScreenChange&) const = default;
};

} // namespace tovi
