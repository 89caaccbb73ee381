#pragma once

// A group the user made for saved Macs, and the stored form of the group list: a JSON array of
// {"id": UUID text, "name": text}.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tovi/core/Uuid.h"
#include "tovi/core/Wire.h"

namespace tovi {

struct ToviMacGroup {
    Uuid id;
    std::string name;

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("id", &ToviMacGroup::id), Wire::field("name", &ToviMacGroup::name)};
    }
    bool operator==(const ToviMacGroup&) const = default;
};

namespace ToviMacGroups {

struct Decoded {
    std::vector<ToviMacGroup> groups;
    bool whole = false; // every stored group was read
};

// Group by group: a group that cannot be read is skipped, the others kept (`whole` false).
Decoded read(std::string_view text);
// Nothing when a group cannot be encoded.
std::optional<std::string> encode(const std::vector<ToviMacGroup>& groups);

} // namespace ToviMacGroups
} // namespace tovi
