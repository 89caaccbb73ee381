#pragma once

// The folder the recordings are written in before the person saves or discards them: a folder of
// the person's own inside the app's cache folder, mode 0700, never the shared temporary folder.

#include <filesystem>
#include <optional>
#include <string>

namespace tovi {

// Makes `folder` (its parents as needed) and returns it, or nothing with `error` set. A folder that
// already exists is taken only when it is a real folder (not a link) owned by this account; its
// mode is then set to 0700.
std::optional<std::filesystem::path> ownPrivateFolder(const std::filesystem::path& folder, std::string* error = nullptr);

// "Tovi-" + a fresh upper-case UUID + ".mov" in `folder`.
std::filesystem::path freshMovieName(const std::filesystem::path& folder);

// The name a saved movie is offered under: when it was recorded, in this computer's time, as
// "Tovi 錄影 2026-12-27 21.05.09.mov".
std::string readableMovieName(std::filesystem::file_time_type recorded);

// When the movie at `file` was recorded: the file's birth (its first picture), else its last write.
std::filesystem::file_time_type recordedAt(const std::filesystem::path& file);

// The file a save dialog's answer names: a file URL's path, or a path typed whole into the name
// field (which a dialog may hand back as it stands, or joined to the folder it shows: "/tmp/x.mov",
// "~/x.mov", "file:///home/me/Videos//tmp/x.mov"). Nothing for a place that is not on this computer.
std::optional<std::filesystem::path> typedDestination(const std::string& url, const std::filesystem::path& home);

} // namespace tovi
