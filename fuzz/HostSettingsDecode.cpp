// Peer bytes into the host's settings report, the settings change, the display modes, the host
// action records and both ends' clipboard readers. A decoded record must re-encode and decode to
// itself; the clipboard readers must never hand out a text above the limit.
#include <cstdint>

#include "tovi/host/settings/ClipboardHostPolicy.h"
#include "tovi/settings/ClipboardPolicy.h"
#include "tovi/settings/HostSettingsChange.h"
#include "tovi/settings/HostSettingsState.h"
#include "tovi/settings/ToviHostAction.h"
#include "tovi/settings/ToviResolution.h"

namespace {

template <typename T>
void roundTrips(tovi::ByteView bytes) {
    if (const auto record = tovi::Wire::decode<T>(bytes)) {
        const auto again = tovi::Wire::encode(*record);
        if (again.empty()) __builtin_trap();
        const auto back = tovi::Wire::decode<T>(again);
        if (!back || !(*back == *record)) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const ByteView bytes(data, size);
    roundTrips<HostSettingsState>(bytes);
    roundTrips<HostSettingsChange>(bytes);
    roundTrips<ToviHostActionRequest>(bytes);
    roundTrips<ToviHostActionResponse>(bytes);
    roundTrips<Clipboard>(bytes);

    if (const auto options = Wire::decode<ToviResolutionOptions>(bytes)) {
        const auto best = options->closest({2560, 1600}, 2);
        if (best.has_value() == options->choices.empty()) __builtin_trap();
    }
    (void)Wire::decode<ToviResolutionRequest>(bytes);

    const auto written = ClipboardPolicy::deviceWrites(bytes, true, 1, std::nullopt, 0);
    if (written && (written->empty() || written->size() > Clipboard::maxTextBytes)) __builtin_trap();
    const auto ask = ClipboardPolicy::fromDevice(bytes);
    if (const auto* set = std::get_if<ClipboardPolicy::FromDevice::Set>(&ask.value)) {
        if (set->text.empty() || set->text.size() > Clipboard::maxTextBytes) __builtin_trap();
    }
    return 0;
}
