/*
 * Builds the link readout by appending its parts in a fixed order, with a dash when no round trip
 * is present and a measuring text when there are no statistics at all.
 */
#include "screens/stream/ConnectionReadout.h"

#include <cmath>

namespace tovi::ConnectionReadout {
namespace {

// At most two fraction digits, and none that ends in zero.
QString decimal(double value, const QLocale& locale) {
    const double rounded = std::round(value * 100) / 100;
    int digits = 2;
    // Drops a digit while one fewer still shows the same rounded value, so 12.30 gives 12.3 and
    // 12.00 gives 12; the tolerance absorbs binary floating-point error.
    while (digits > 0 && std::abs(rounded * std::pow(10, digits - 1) - std::round(rounded * std::pow(10, digits - 1))) < 1e-9)
        --digits;
    return locale.toString(rounded, 'f', digits);
}

} // namespace

QString text(const std::optional<LinkStats>& stats, std::optional<std::int64_t> streamFps, const QLocale& locale) {
    if (!stats) return QStringLiteral("正在量測連線…");
    QString out = QStringLiteral("接收 ") + QString::number(stats->fps) + QStringLiteral(" fps");
    if (streamFps) out += QStringLiteral("（設定 ") + QString::number(*streamFps) + QStringLiteral("）");
    out += QStringLiteral(" · 影像 ") + decimal(stats->videoMbps, locale) + QStringLiteral(" Mbps · RTT ");
    out += stats->rtt ? QString::number(stats->rtt->median) + QStringLiteral(" ms") : QStringLiteral("—");
    return out;
}

} // namespace tovi::ConnectionReadout
