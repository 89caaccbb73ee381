// What makes the app the opener of its links and shortcut files on a freedesktop system: a desktop
// entry that claims both types, and a MIME package that names the shortcut-file type. An installed
// package provides both in the system's data folders; a program run from elsewhere (the build tree)
// writes its own into the person's data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi::keystore {

inline constexpr char desktopId[] = "app.velnor.tovi.remote.desktop";
inline constexpr char iconName[] = "app.velnor.tovi.remote";
inline constexpr char programName[] = "velnor-tovi-remote";
inline constexpr char linkType[] = "x-scheme-handler/velnortovi";
inline constexpr char shortcutType[] = "application/x-velnortovi";
inline constexpr char shortcutExtension[] = ".velnortovi";
inline constexpr char mimePackageName[] = "app.velnor.tovi.remote.xml";

// The desktop entry that runs `program` with the opened links and files, or nothing when the path
// cannot be written into one (it holds a control character).
std::optional<std::string> desktopEntry(std::string_view program);

// The entry a package installs: the program by its name in bin/, with the app's icon.
std::string installedDesktopEntry();

// The Exec value for one program path: quoted, with the characters the format reserves escaped.
std::optional<std::string> execValue(std::string_view program);

// The program an Exec value runs (its first argument, unquoted and unescaped), or nothing when the
// value is empty or malformed.
std::optional<std::string> execProgram(std::string_view exec);

// The shared-MIME-info package that gives ".velnortovi" files their type.
std::string mimePackage();

// The system data folders the desktop reads entries and MIME packages from: $XDG_DATA_DIRS
// (absolute entries only), else /usr/local/share and /usr/share.
std::vector<std::filesystem::path> systemDataFolders(const char* dataDirs);

// Whether the system data folders already make `program` the opener: the first of our desktop
// entries found in them runs `program` (a bare name looked up in `searchPath`, as a launcher does)
// and our MIME package is installed in one of them. Then nothing needs writing into the home.
bool providedBySystem(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& program,
                      std::string_view searchPath);

}  // namespace tovi::keystore
