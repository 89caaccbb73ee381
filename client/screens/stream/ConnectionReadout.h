#pragma once

// The statistics line over the picture: what arrives (frames a second, against the rate the Mac
// streams at when it says), the video's bit rate and the round trip, from the session's last
// second of link statistics. Numbers are written as the user's locale writes them.

#include <cstdint>
#include <optional>

#include <QLocale>
#include <QString>

#include "session/LinkStats.h"

namespace tovi::ConnectionReadout {

// "接收 58 fps（設定 60） · 影像 12.35 Mbps · RTT 8 ms"; "正在量測連線…" before any statistics.
QString text(const std::optional<LinkStats>& stats, std::optional<std::int64_t> streamFps,
             const QLocale& locale = QLocale());

} // namespace tovi::ConnectionReadout
