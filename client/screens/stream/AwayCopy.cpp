/*
 * Words the stream-quality messages for a connection away from home, from the Mac's link report
 * and its away-quality state. callout() makes the main decision, whether the link is behind and
 * what can be done about it; streamLine() reuses that result for a shorter line, so the two agree.
 * headerLine() and footnote() depend only on the away state. Everything is computed from the
 * arguments, with nothing kept between calls.
 */
#include "screens/stream/AwayCopy.h"

#include "tovi/settings/QualityPreset.h"

namespace tovi::AwayCopy {
namespace {

const std::string noBreakSpace = "\u00A0";

// The dividing line is 1.5, inclusive: a scale of 2 is "高解析", 1 is "標準".
std::string resolutionWord(double scale) { return scale >= 1.5 ? "高解析" : "標準"; }

// Keeps a quality name on one line. Going byte by byte works for UTF-8, as a space byte never
// occurs inside a longer character.
std::string unbroken(std::string text) {
    std::string out;
    for (char c : text) out += c == ' ' ? noBreakSpace : std::string(1, c);
    return out;
}

std::string phrase(std::int64_t bitrate, double scale) {
    return unbroken(presetName(bitrate) + " · " + resolutionWord(scale));
}

} // namespace

// Only exact rates have a name; 8'000'000 is "省電", but 8'000'001 falls through to the megabit
// text.
std::string presetName(std::int64_t bitrate) {
    switch (bitrate) {
    case 4'000'000: return "省流量";
    case 8'000'000: return "省電";
    case 15'000'000: return "均衡";
    case 25'000'000: return "高畫質";
    case 40'000'000: return "專業";
    case 80'000'000: return "極高";
    case 150'000'000: return "最高";
    default: return QualityPreset::mbps(bitrate) + " Mbps";
    }
}

std::optional<Callout> callout(const std::optional<LinkReport>& link, const std::optional<AwayQuality>& away,
                               const std::string& mac) {
    if (!link || !link->isBehind()) return std::nullopt;
    const auto current = presetName(link->bitrate);
    // Comes before the suggestion is looked at: while devices at home hold the quality, no button
    // is offered even if the report suggests a rate.
    if (away && away->thisConnectionAway && !away->awayRunning)
        return Callout{"目前連線無法穩定傳送 " + current + "；因為家中仍有裝置連線，" + mac + " 會保留這組畫質。", std::nullopt};
    if (!link->suggestedBitrate) return Callout{"連往 " + mac + " 的速度太慢，即使省流量畫質也無法穩定顯示。", std::nullopt};
    const auto name = presetName(*link->suggestedBitrate);
    std::string title = name, spoken = name;
    // The scale is optional. Without it the button names and changes the bitrate alone.
    if (link->suggestedCaptureScale) {
        title = name + " · " + resolutionWord(*link->suggestedCaptureScale);
        spoken = name + ", " + resolutionWord(*link->suggestedCaptureScale);
    }
    HostSettingsChange change;
    change.bitrate = link->suggestedBitrate;
    change.captureScale = link->suggestedCaptureScale;
    return Callout{"目前連線無法穩定傳送 " + current + "，建議改用 " + unbroken(title) + "。",
                   Callout::Button{"使用 " + unbroken(title), "使用 " + spoken, change}};
}

std::optional<std::string> streamLine(const std::optional<LinkReport>& link, const std::optional<AwayQuality>& away,
                                      const std::string& mac) {
    const auto explained = callout(link, away, mac);
    if (!explained) return std::nullopt;
    // link can be dereferenced here because callout() returns nothing without one.
    if (explained->button) return "目前連線無法穩定傳送 " + presetName(link->bitrate) + "，請在設定調低畫質。";
    return "連往 " + mac + " 的畫面暫時跟不上。";
}

std::optional<Spoken> headerLine(const std::optional<AwayQuality>& away) {
    if (!away || !away->thisConnectionAway) return std::nullopt;
    // The spoken text opens with a comma since the settings header appends it directly to its own
    // sentence.
    if (away->awayRunning)
        return Spoken{"外出畫質：" + phrase(away->awayBitrate, away->awayCaptureScale),
                      "，外出畫質，" + presetName(away->awayBitrate) + ", " + resolutionWord(away->awayCaptureScale)};
    return Spoken{"家中畫質：" + phrase(away->homeBitrate, away->homeCaptureScale) + "（家中仍有裝置連線）",
                  "，家中仍有裝置連線，使用家中畫質，" + presetName(away->homeBitrate) + ", " +
                      resolutionWord(away->homeCaptureScale)};
}

// Picks the sentence by where this connection is and which quality runs. remoteAccessOn matters
// only for a connection at home, where the away quality is a forecast: without remote access there
// is nothing to foretell.
std::optional<std::string> footnote(const std::optional<AwayQuality>& away, const std::string& mac, bool remoteAccessOn) {
    if (!away) return std::nullopt;
    const auto home = phrase(away->homeBitrate, away->homeCaptureScale);
    if (away->thisConnectionAway && away->awayRunning)
        return "外出時，" + mac + " 會記住你在這裡選擇的畫質；回到家會恢復為 " + home + "。";
    if (away->thisConnectionAway)
        return "家中仍有裝置連線，" + mac + " 目前使用家中畫質 " + home + "。所有裝置都在外面時，才會套用這裡的設定。";
    if (!remoteAccessOn) return std::nullopt;
    return "外出時，" + mac + " 會使用 " + phrase(away->awayBitrate, away->awayCaptureScale) + "。";
}

} // namespace tovi::AwayCopy
