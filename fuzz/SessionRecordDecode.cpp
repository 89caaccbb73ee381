// Peer bytes into the JSON records of a session: windows, greeting, viewport, statistics, input,
// gestures, pencil, pointer and menus. A decoded record must re-encode and decode to itself.
#include <cstdint>
#include <vector>

#include "tovi/session/AppInfo.h"
#include "tovi/session/ClientStats.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/session/Hello.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/LaunchApp.h"
#include "tovi/session/MacMenu.h"
#include "tovi/session/MacMenuRules.h"
#include "tovi/session/MacPointer.h"
#include "tovi/session/OrrelVersion.h"
#include "tovi/session/PressMenuItem.h"
#include "tovi/session/ToviPencilEvent.h"
#include "tovi/session/ToviVirtualScreens.h"
#include "tovi/session/TrackpadGesture.h"
#include "tovi/session/Viewport.h"
#include "tovi/session/WindowCommand.h"
#include "tovi/session/WindowList.h"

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
