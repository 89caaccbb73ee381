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

} // namespace tovi
