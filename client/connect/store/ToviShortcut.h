#pragma once

// Shortcut files of saved Macs: "Velnor Tovi - <name>.velnortovi", holding exactly the Mac's
// 16-character macID (no line end), opened by this app once the key-store plug-in has bound it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "ToviRemoteKeys.h"

namespace tovi {

struct ToviShortcutError {
    enum class Kind {
        featureUnsupported, // no key-store plug-in or no ToviBindShortcut: nothing written
        badMacID,           // the macID is not well formed: nothing written
        corruptFile,        // not a regular 16-byte file holding a macID
        system,             // the file system's error (`code`), e.g. a file of that name exists
        bindFailed,         // the plug-in could not bind the file; the file stays written
    };
    Kind kind = Kind::system;
    int code = 0;     // errno for `system`
    std::string text; // readable detail
    bool operator==(const ToviShortcutError&) const = default;
};

namespace ToviShortcut {

inline constexpr std::string_view prefix = "Velnor Tovi - ";
inline constexpr std::string_view extension = ".velnortovi";
inline constexpr std::size_t nameByteLimit = 160;

// The name part: "/", ":" and every control or format character (Cc, Cf) become "-" each; whole
// characters are kept while the UTF-8 form stays within 160 bytes; the macID when nothing is left.
// Invalid UTF-8 counts as U+FFFD.
std::string cleanedName(std::string_view name, std::string_view macID);
std::filesystem::path fileFor(const std::filesystem::path& folder, std::string_view macID, std::string_view name);

using Result = std::variant<std::filesystem::path, ToviShortcutError>;

// Writes the file (never replacing one of the same name) and binds it through `bind`; `done` runs
// once, on the plug-in's thread after binding or at once on an error before it.
void write(std::string_view macID, std::string_view name, const std::filesystem::path& folder,
           ToviBindShortcutFunction bind, std::function<void(Result)> done);
// The same with the app's plug-in.
void write(std::string_view macID, std::string_view name, const std::filesystem::path& folder,
           std::function<void(Result)> done);

// The failure as the person reads it, after "無法完成桌面捷徑設定。": one Traditional Chinese
// sentence; the error's `text` (English detail) is for the log.
std::string describe(const ToviShortcutError& error);
// When the desktop has no Desktop folder to write into.
inline constexpr std::string_view noDesktopFolder = "找不到桌面資料夾。";

// The macID in a shortcut file. Never blocks on a special file (a FIFO is refused, not read).
std::variant<std::string, ToviShortcutError> read(const std::filesystem::path& file);

} // namespace ToviShortcut
} // namespace tovi
