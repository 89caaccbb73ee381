#pragma once

// What the stand-in Mac has to offer: a few windows, two displays and the menu bar of its
// frontmost app. Fixed content, so tests can name windows and menu items.

#include <optional>
#include <string>
#include <vector>

#include "tovi/session/AppInfo.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/session/MacMenu.h"
#include "tovi/session/PressMenuItem.h"
#include "tovi/session/ToviDisplay.h"
#include "tovi/session/WindowInfo.h"

namespace tovi::testhost::HostDesktop {

constexpr std::uint32_t mainDisplay = 1;
constexpr std::int64_t menuVersion = 1; // the first version; a session may count it up

const std::vector<WindowInfo>& windows();
// The app list: the apps with windows and a few without.
const std::vector<AppInfo>& apps();
const std::vector<ToviDisplay>& displays();
const WindowInfo* window(std::uint32_t id);

// The answer to a fetch: the menu bar for a fetch without `id`, else the items of that menu.
MacMenu answer(const FetchMenu& fetch, std::int64_t version = menuVersion);
// The answer to a press: done for an enabled item of the current menu bar, refused otherwise.
// A press names the version it saw; one of an older version is refused as "The menus changed.".
MacMenu answer(const PressMenuItem& press, std::int64_t version = menuVersion);

} // namespace tovi::testhost::HostDesktop
