#pragma once

// Linux key codes to HID usages (Keyboard/Keypad page). Key codes are the kernel's evdev
// numbering; Qt's native scan code is the XKB key code, evdev + 8, both on X11 and on Wayland.
// The table follows key position, not the layout: a French keyboard's A key (evdev 16) is usage 20,
// as it is for the Mac, which applies its own layout.
#include <cstdint>
#include <optional>

namespace tovi::LinuxKeyCodes {

inline constexpr std::uint32_t xkbOffset = 8;

std::optional<std::uint16_t> hidUsage(std::uint32_t evdevCode);
// Qt's `QKeyEvent::nativeScanCode()` under the xcb and wayland platforms.
std::optional<std::uint16_t> hidUsageForNativeScanCode(std::uint32_t nativeScanCode);

} // namespace tovi::LinuxKeyCodes
