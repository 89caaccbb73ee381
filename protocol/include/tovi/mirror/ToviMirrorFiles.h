#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The folder this program shares with its screen-broadcast component: "group.app.velnor.tovi.mirror"
// under $XDG_RUNTIME_DIR, or, without one, a folder of this user's own under /tmp. The folder is
// mode 0700 and owned by the user; its files carry keys, so they are written 0600 and removed
// when they are read.
namespace tovi::ToviMirrorFiles {

// The folder, made when missing; nothing when it cannot be made private to this user.
std::optional<std::filesystem::path> container();

// Replaces `file` with `text` (mode 0600, through a fresh file renamed into place).
bool write(const std::filesystem::path& file, std::string_view text);

// Reads `file` and removes it; nothing when it is missing, not a plain file of this user, or
// larger than 64 KiB.
std::optional<std::string> take(const std::filesystem::path& file);

} // namespace tovi::ToviMirrorFiles
