#pragma once

// The settings file is read whole by every settings object that opens it, on the main thread: a
// path that is not a regular file (a FIFO would block the read forever, a device would never
// end) or a file beyond any settings' size is moved aside before the first read, kept under
// "<name>.unusable" (".unusable.2", …), and the program starts over a fresh file.

#include <cstdint>
#include <string>

namespace tovi::SettingsFile {

inline constexpr std::uintmax_t sizeLimit = 8u << 20;

// Absent, or a regular file (after links) of at most sizeLimit bytes.
bool usable(const std::string& path);
// Moves an unusable file aside (a folder stays: it reads as nothing and fails every write); true
// when settings can be opened at the path afterwards.
bool setAsideIfUnusable(const std::string& path);

// The file holds every saved Mac's recognition key and addresses: before any settings object writes
// it, it exists with mode 0600 (an existing one loses group and other access), and a folder made
// for it is made 0700. `ownFolder` says the folder is the program's own (the user's settings
// folder), which is then held at 0700 too; a folder the person chose is left as it stands. Links
// are followed to the file they name. False when the file could not be made so (the store then
// still works; the program says why).
bool secure(const std::string& path, bool ownFolder);

} // namespace tovi::SettingsFile
