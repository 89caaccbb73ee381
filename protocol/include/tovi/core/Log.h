#pragma once

// One logging facility for every module. A line is a plain diagnostic ("connection failed: …")
// written whole to standard output; a tag names the module it comes from, and a level how much
// it matters. Which lines pass is set by the environment variable TOVI_LOG, read once: a comma
// list of "tag=level" items and optionally a bare level for every other tag, e.g.
//
//   TOVI_LOG="net=debug,host=info"     TOVI_LOG="warning,files=debug"     TOVI_LOG="off"
//
// Without it every tag logs info and above. Secrets (keys, codes' secrets, pairing secrets,
// clipboard contents) are never handed to the log. Any thread; lines never interleave.
#include <functional>
#include <string_view>

namespace tovi::Log {

enum class Level { debug, info, warning, error, off };

// The modules' tags.
namespace Tag {
inline constexpr std::string_view net = "net";         // the connection layer
inline constexpr std::string_view host = "host";       // the reference host
inline constexpr std::string_view files = "files";     // the file channel
inline constexpr std::string_view keys = "keys";       // the key-store plug-in and its loader
inline constexpr std::string_view video = "video";     // decoding and drawing the Mac's picture
inline constexpr std::string_view media = "media";     // sound, microphone, camera
inline constexpr std::string_view mirror = "mirror";   // the screen-mirror listener
inline constexpr std::string_view session = "session"; // a session with a Mac
} // namespace Tag

bool enabled(std::string_view tag, Level level);
// Writes `line` when `enabled(tag, level)`.
void write(std::string_view tag, Level level, std::string_view line);

inline void debug(std::string_view tag, std::string_view line) {
    write(tag, Level::debug, line);
}
inline void info(std::string_view tag, std::string_view line) {
    write(tag, Level::info, line);
}
inline void warning(std::string_view tag, std::string_view line) {
    write(tag, Level::warning, line);
}
inline void error(std::string_view tag, std::string_view line) {
    write(tag, Level::error, line);
}

// Replaces the filter read from TOVI_LOG (tests, or a program's own switch). Unknown items are
// ignored.
void setFilter(std::string_view text);
// Where passing lines go instead of standard output; an empty sink restores standard output.
using Sink = std::function<void(std::string_view tag, Level level, std::string_view line)>;
void setSink(Sink sink);

} // namespace tovi::Log
