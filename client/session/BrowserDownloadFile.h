#pragma once

// Where the file browser puts a download while it arrives: a file created exclusively (never
// following a link, never replacing what another user placed) inside a folder of this user's
// own, mode 0700, under the user's cache folder, never the shared temporary folder. The host
// chooses the file's name, so only one safe component of it is used.

#include <filesystem>
#include <optional>
#include <string>

#include "tovi/files/FileHandle.h"

namespace tovi::BrowserDownloadFile {

// One safe name component: path separators, NUL and other control characters dropped, no
// leading dot, at most 200 bytes cut on a character boundary; "download" when nothing is left.
std::string safeName(const std::string& hostName);

// $XDG_CACHE_HOME/velnor-tovi/browse, else ~/.cache/velnor-tovi/browse.
std::filesystem::path defaultFolder();

// Makes the folder (0700) when missing and checks that it is a real folder of this user that no
// one else may enter; nothing when it is not.
std::optional<std::filesystem::path> privateFolder(const std::filesystem::path& folder);

struct Created {
    std::filesystem::path path;
    FileHandle handle;
};
// Creates "ToviBrowse-<id>-<safe name>" in the private folder with O_CREAT|O_EXCL|O_NOFOLLOW,
// mode 0600, after removing a file of ours left there by an earlier run; nothing on failure.
std::optional<Created> create(const std::filesystem::path& folder, const std::string& transferID,
                              const std::string& hostName);

// Removes a file, ignoring failures.
void discard(const std::filesystem::path& path);

} // namespace tovi::BrowserDownloadFile
