// Peer bytes into the JSON records of a session: windows, greeting, viewport, statistics, input,
// gestures, pencil, pointer and menus. A decoded record must re-encode and decode to itself.
#include <cstdint>
#include <vector>

#include "tovi/AppInfo.h"
#include "tovi/ClientStats.h"
#include "tovi/FetchMenu.h"
#include "tovi/Hello.h"
#include "tovi/InputEvent.h"
#include "tovi/LaunchApp.h"
#include "tovi/MacMenu.h"
#include "tovi/MacMenuRules.h"
#include "tovi/MacPointer.h"
#include "tovi/OrrelVersion.h"
#include "tovi/PressMenuItem.h"
#include "tovi/ToviPencilEvent.h"
#include "tovi/ToviVirtualScreens.h"
#include "tovi/TrackpadGesture.h"
#include "tovi/Viewport.h"
#include "tovi/WindowCommand.h"
#include "tovi/WindowList.h"

namespace {

template <typename T>
void roundTrip(const tovi::Json& json) {
    tovi::Wire::Context context;
    T value{};
    if (!tovi::Wire::readValue(json, value, context)) return;
    // JSON carries no NaN, so equality is exact.
    const auto again = tovi::Wire::encode(value);
    if (again.empty()) __builtin_trap();
    const auto back = tovi::Wire::decode<T>(again);
    if (!back || !(*back == value)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const ByteView bytes(data, size);
    (void)OrrelVersion::parse(asText(bytes));
    bool ok = false;
    const Json json = Wire::parse(bytes, ok);
    if (!ok) return 0;
    roundTrip<WindowList>(json);
    roundTrip<std::vector<AppInfo>>(json);
    roundTrip<LaunchApp>(json);
    roundTrip<WindowCommand>(json);
    roundTrip<ToviVirtualScreens>(json);
    roundTrip<ToviVirtualScreenChange>(json);
    roundTrip<Hello>(json);
    roundTrip<Viewport>(json);
    roundTrip<ClientStats>(json);
    roundTrip<InputEvent>(json);
    roundTrip<TrackpadGesture>(json);
    roundTrip<ToviPencilEvent>(json);
    roundTrip<MacPointer>(json);
    roundTrip<FetchMenu>(json);
    roundTrip<PressMenuItem>(json);
    roundTrip<MacMenu>(json);
    if (const auto menu = Wire::fromJson<MacMenu>(json)) {
        if (menu->menus) (void)MacMenuRules::menuBarEntries(*menu->menus);
        (void)MacMenuRules::barNote(*menu);
    }
    return 0;
}
