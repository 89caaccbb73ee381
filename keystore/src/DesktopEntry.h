// What makes the app the opener of its links and shortcut files on a freedesktop system: a desktop
// entry that claims both types, and a MIME package that names the shortcut-file type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovi::keystore {

inline constexpr char desktopId[] = "app.velnor.tovi.remote.desktop";
inline constexpr char linkType[] = "x-scheme-handler/velnortovi";
inline constexpr char shortcutType[] = "application/x-velnortovi";
inline constexpr char shortcutExtension[] = ".velnortovi";
inline constexpr char mimePackageName[] = "app.velnor.tovi.remote.xml";

// The desktop entry that runs `program` with the opened links and files, or nothing when the path
// cannot be written into one (it holds a control character).
std::optional<std::string> desktopEntry(std::string_view program);

// The Exec value for one program path: quoted, with the characters the format reserves escaped.
std::optional<std::string> execValue(std::string_view program);

// The shared-MIME-info package that gives ".velnortovi" files their type.
std::string mimePackage();

}  // namespace tovi::keystore
