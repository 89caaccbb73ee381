// Stored bytes into the saved-Mac and group readers: the settings file is the user's, but it may be
// damaged or written by anything. Reading never fails, a text read whole encodes back to itself
// as read, and what was kept always encodes.
#include <cstdint>
#include <string_view>

#include "connect/SavedMacs.h"
#include "connect/ToviMacGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto macs = tovi::SavedMacs::read(text);
    for (const auto& mac : macs.macs)
        if (!mac.identityHolds()) __builtin_trap();
    if (const auto encoded = tovi::SavedMacs::encode(macs.macs)) {
        const auto again = tovi::SavedMacs::read(*encoded);
        if (!again.whole || again.macs.size() != macs.macs.size()) __builtin_trap();
    }
    (void)tovi::SavedMacs::displayNames(macs.macs);
    (void)tovi::SavedMacs::remoteOrder(macs.macs);

    const auto groups = tovi::ToviMacGroups::read(text);
    const auto encoded = tovi::ToviMacGroups::encode(groups.groups);
    if (!encoded) __builtin_trap();
    const auto again = tovi::ToviMacGroups::read(*encoded);
    if (!again.whole || again.groups != groups.groups) __builtin_trap();
    return 0;
}
