/*
 * Turns plain values about the stream, the route and the pairing into the settings panel's
 * sentences and picker entries. Fixed phrases are joined with wording looked up in ToviWords, and
 * optional parts are left out when their value is missing. awayState() picks the state that
 * awayNote() then words. Sizes and text steps are also brought into their permitted range here. No
 * function changes shared state.
 */
#include "screens/settings/HostSettingsCopy.h"

#include <algorithm>
#include <cmath>

#include "ToviWords.h"
#include "screens/stream/TextScale.h"
#include "tovi/pairing/MacAddress.h"
#include "tovi/settings/QualityPreset.h"
#include "tovi/settings/SettingsChoices.h"

namespace tovi::HostSettingsCopy {

namespace {

// Keeps a number and its unit on the same line when the text wraps.
const std::string noBreak = "\u00A0";

// A wired route is the USB cable only when the session runs over it; any other wired Ethernet (a
// switch, a router's network) is named as such, never as the cable.
const std::string ethernetWord = "透過有線網路";

std::string routeWord(DiscoveryPolicy::Method route, bool overCable) {
    switch (route) {
    case DiscoveryPolicy::Method::wired: return overCable ? ToviWords::route("Wired") : ethernetWord;
    case DiscoveryPolicy::Method::wifi: return ToviWords::route("Wi\u2011Fi");
    case DiscoveryPolicy::Method::direct: break;
    }
    return ToviWords::route("Direct");
}

std::string number(std::int64_t value) { return std::to_string(value); }

} // namespace

std::string macWord(const std::string& macName) { return macName.empty() ? std::string("Mac") : macName; }

std::string readout(const std::optional<RunningStream>& stream, const std::optional<DiscoveryPolicy::Method>& route,
                    bool overCable) {
    std::vector<std::string> parts;
    if (!stream) {
        parts.push_back("尚未串流");
    } else {
        parts.push_back(number(stream->width) + "×" + number(stream->height));
        parts.push_back(number(stream->fps) + noBreak + "fps");
        parts.push_back(number(stream->mbps) + noBreak + "Mbps");
    }
    if (route) parts.push_back(routeWord(*route, overCable));
    std::string out;
    // The separator goes before each part except the first, giving for example "1920×1080 · 60 fps
    // · 40 Mbps" with the route last when it is known.
    for (const auto& part : parts) out += (out.empty() ? "" : " · ") + part;
    return out;
}

std::string spokenReadout(const std::optional<RunningStream>& stream,
                          const std::optional<DiscoveryPolicy::Method>& route, bool overCable,
                          const std::optional<RemoteRoute>& remote, std::optional<std::int64_t> rttMs) {
    // Each phrase brings its own leading comma, so an unknown route adds nothing to the sentence.
    std::string routePhrase;
    // A remote route takes precedence over the local method, and the round trip is spoken only
    // with it.
    if (remote) {
        routePhrase = "，已" + ToviWords::route(remote->phrase()) + "連線";
        if (rttMs) routePhrase += "，來回延遲 " + number(*rttMs) + " 毫秒";
    } else if (route) {
        switch (*route) {
        case DiscoveryPolicy::Method::wired: routePhrase = overCable ? ", 透過 USB 連線" : ", " + ethernetWord + "連線"; break;
        case DiscoveryPolicy::Method::wifi: routePhrase = ", 透過 Wi-Fi 連線"; break;
        case DiscoveryPolicy::Method::direct: routePhrase = ", 附近直接連線"; break;
        }
    }
    std::string streamPhrase = "尚未串流";
    if (stream) {
        streamPhrase = "畫面 " + number(stream->width) + " 乘 " + number(stream->height) + "，每秒 " +
                       number(stream->fps) + " 張，流量每秒 " + number(stream->mbps) + " 百萬位元";
        if (stream->onVirtualDisplay) streamPhrase += "，使用虛擬螢幕";
    }
    return streamPhrase + routePhrase;
}

std::string awayLine(const RemoteRoute& remote, std::optional<std::int64_t> rttMs) {
    // A dash holds the place of the delay until a round trip has been measured.
    return "已連線 " + ToviWords::route(remote.phrase()) + "・" + (rttMs ? number(*rttMs) + noBreak + "ms" : "\u2013");
}

std::string reach(const MacInfo& info) {
    // The first VPN or internet address in the list decides, so the order of the addresses
    // matters. Other kinds are passed over.
    const auto found = std::find_if(info.addresses.begin(), info.addresses.end(), [](const MacAddress& a) {
        return a.kind == MacAddress::vpn || a.kind == MacAddress::internet;
    });
    if (found == info.addresses.end()) return "透過私人網路";
    if (found->kind == MacAddress::internet) return "透過網際網路（" + found->host + "）";
    const auto& via = found->via;
    // A name that is empty or begins with "VPN (" is replaced by the general words for a private
    // network.
    const bool named = !via.empty() && via.rfind("VPN (", 0) != 0;
    return "透過 " + (named ? via : std::string("私人網路")) + "（" + found->host + "）";
}

std::vector<std::pair<std::string, std::int64_t>> qualityChoices(std::int64_t bitrate) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto preset : QualityPreset::allCases) out.emplace_back(ToviWords::quality(preset, false), preset);
    // A bitrate that matches no preset gets an extra entry at the end, so the current value can
    // still be selected in the picker.
    if (!QualityPreset::fromRawValue(bitrate)) out.emplace_back(ToviWords::quality(bitrate, false), bitrate);
    return out;
}

std::vector<std::pair<std::string, std::int64_t>> frameRateChoices(std::int64_t ceiling) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    // Rates above the ceiling are left out; a ceiling below the lowest rate gives an empty list.
    for (const auto fps : SettingsChoices::maxFPS)
        if (fps <= ceiling) out.emplace_back(number(fps) + " 張／秒", fps);
    return out;
}

std::string streamFooter(const FrameRateSituation& s) {
    std::string out = "畫質流量以每秒 60 張計算，120 張約需兩倍流量。" + std::string(ToviWords::fastLinkNote);
    // Either limit holds the rate to 60: a 120 screen in low power mode gives 60, while a 50
    // screen stays at 50.
    const int rate = s.capped || s.lowPower ? std::min(s.screenRate, 60) : s.screenRate;
    // A device that reaches the ceiling needs no explanation, so the footer ends after the general
    // note.
    if (rate >= s.ceiling) return out;
    const std::string device(deviceWord);
    // Low power mode is named as the cause when both limits apply. A screen of 60 or less is slow
    // by itself, so it gets the last sentence, which blames neither.
    if (s.capped && !s.lowPower && s.screenRate > 60) {
        out += " 外出時，這台" + device + "使用每秒 " + number(std::min(s.screenRate, 60)) + " 張，以減少流量。";
    } else if (s.lowPower && s.screenRate > 60) {
        out += " 低耗電模式下，這台" + device + "最多每秒 " + number(rate) + " 張。";
    } else {
        out += " 這台" + device + "最多顯示每秒 " + number(rate) + " 張。";
    }
    return out;
}

std::string directFooter(const std::string& mac, bool on, bool connectedDirectly) {
    std::string out = "讓裝置在沒有共同 Wi-Fi 時也能連上 " + mac + "，方式類似 AirDrop。開啟後可能影響 Wi-Fi 畫面的流暢度。";
    // The warning appears only when switching off would cut the connection in use.
    if (on && connectedDirectly) out += " 這台" + std::string(deviceWord) + "正使用直接連線，關閉後會中斷。";
    return out;
}

AwayState awayState(bool macInfoSaved, bool remoteAccess, bool hasPairingTarget, bool away) {
    if (macInfoSaved) return AwayState::paired;
    // With a pairing target, pairing is ruled out only while away with remote access off. Without
    // a target, remote access is required.
    if ((!hasPairingTarget && remoteAccess) || (hasPairingTarget && (!away || remoteAccess))) return AwayState::canPair;
    return AwayState::macNotSetUp;
}

std::optional<std::string> awayNote(AwayState state, const std::string& mac, const MacInfo& info,
                                    const std::optional<RemoteRoute>& remote, bool hasPairingTarget) {
    const std::string setUp = "外出使用前，在 " + mac + " 的 Tovi 選擇「外出連線」，完成 Tailscale 設定。";
    switch (state) {
    case AwayState::paired:
        // A live remote route is reported before the saved addresses, and without remote access
        // the setup advice is given instead.
        if (remote) return "已連線 " + ToviWords::route(remote->phrase()) + "。";
        if (info.remoteAccess) return "外出時，Tovi 會" + reach(info) + "連回 " + mac + "。";
        return setUp;
    case AwayState::canPair:
        // With a target and no remote route, the text is the one for pairing at home; otherwise
        // the person is asked to scan the code.
        if (hasPairingTarget && !remote)
            return ToviWords::text(DiscoveryPolicy::HomeCopy::pairThisDeviceAtHome(mac, std::string(deviceWordEnglish)));
        return "配對一次後，可透過自己的 Tailscale 網路連回 " + mac + "。請用這台" + std::string(deviceWord) +
               "掃描 Mac 顯示的配對碼。";
    case AwayState::macNotSetUp: break;
    }
    return setUp;
}

std::string modeLabel(const ToviResolution& mode) {
    std::string out = number(mode.width) + " × " + number(mode.height);
    // The pixel size is added only when it differs from the size in points, as in 1920 × 1080 with
    // 3840 × 2160 px.
    if (mode.width != mode.pixelWidth || mode.height != mode.pixelHeight)
        out += "（" + number(mode.pixelWidth) + " × " + number(mode.pixelHeight) + " px）";
    return out;
}

ToviVirtualScreenChange matchedVirtualScreen(std::int64_t slot, double width, double height, double scaleFactor) {
    // Rounds to a whole number, holds it between the two limits and clears the lowest bit so the
    // side is even. For a width, 1179 becomes 1178, 500 becomes 640 and 3000 becomes 2560.
    auto side = [](double points, std::int64_t floor, std::int64_t most) {
        const auto rounded = static_cast<std::int64_t>(std::llround(points));
        if (rounded < floor + 1) return floor;
        return std::min(rounded, most) & ~std::int64_t{1};
    };
    ToviVirtualScreenChange change;
    change.slot = slot;
    change.widthPt = side(width, 640, 2560);
    change.heightPt = side(height, 480, 1600);
    // The scale is either 1 or 2: 1.25 gives 1, and 1.5 or more gives 2.
    change.scale = scaleFactor >= 1.5 ? 2 : 1;
    change.autoSelect = true;
    return change;
}

double stepText(std::optional<double> current, int steps) {
    const auto& list = TextScale::steps;
    const double value = current.value_or(1.0);
    // The starting index when the current value is not exactly one of the steps. The move is then
    // clamped, so stepping past either end stays on the last entry there.
    int index = 2;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i] == value) index = i;
    index = std::clamp(index + steps, 0, static_cast<int>(list.size()) - 1);
    return list[index];
}

} // namespace tovi::HostSettingsCopy
