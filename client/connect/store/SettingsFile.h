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

} // namespace tovi::SettingsFile
