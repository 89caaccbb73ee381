/*
 * Applies the shared StoredList reader and writer to ToviMacGroup, keeping each group that
 * decodes, whatever its name or id.
 */
#include "ToviMacGroup.h"

#include "StoredList.h"

namespace tovi::ToviMacGroups {

Decoded read(std::string_view text) {
    auto found = StoredList::read<ToviMacGroup>(text, [](const ToviMacGroup&) { return true; });
    return {std::move(found.items), found.whole};
}

std::optional<std::string> encode(const std::vector<ToviMacGroup>& groups) { return StoredList::encode(groups); }

} // namespace tovi::ToviMacGroups
