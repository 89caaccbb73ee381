/*
 * Answers a client's control requests in a session, from display modes and virtual screens to
 * mute, out of state kept in this object. A handler decodes its payload, drops it silently when
 * malformed, changes the state and reports through hooks_ what now holds. introduce() sends the
 * starting state unasked. A changed screen list is followed by displaysChanged(), and a request to
 * sleep or restart by powerOff().
 */
#include "testhost/SessionControls.h"

#include <algorithm>

#include "testhost/HostDesktop.h"
#include "testhost/HostPictures.h"
#include "tovi/core/Wire.h"
#include "tovi/session/KindRecords.h"
#include "tovi/settings/ToviHostAction.h"

namespace tovi::testhost {

namespace {

using K = StreamMessageKind;

// Counts from 1 for ids from 100 on: 100 is "Tovi Virtual 1" and 101 is "Tovi Virtual 2".
std::string screenName(std::uint32_t id) { return "Tovi Virtual " + std::to_string(id - 99); }

Bytes byte(bool on) { return Bytes{static_cast<std::uint8_t>(on ? 1 : 0)}; }

// Accepts exactly one byte, 0 or 1. nullopt lets callers tell a malformed payload from a plain
// off.
std::optional<bool> stateByte(ByteView payload) {
    if (payload.size() != 1 || payload[0] > 1) return std::nullopt;
    return payload[0] == 1;
}

} // namespace

SessionControls::SessionControls(Hooks hooks) : hooks_(std::move(hooks)) {}

// Built anew for each call, with the virtual screens after the desktop's own, so a screen just
// added or removed is reflected at once.
std::vector<ToviDisplay> SessionControls::displays() const {
    auto list = HostDesktop::displays();
    for (const auto& id : screens_.ids)
        if (id) list.push_back(ToviDisplay{*id, screenName(*id)});
    return list;
}

bool SessionControls::knows(std::uint32_t display) const {
    const auto list = displays();
    return std::any_of(list.begin(), list.end(), [&](const ToviDisplay& d) { return d.id == display; });
}

void SessionControls::introduce() {
    sendScreens();
    answer(std::string(ToviHostActionRequest::status), true, std::nullopt);
    hooks_.send(K::toviResolution, {});
    hooks_.send(K::toviDisplayOverview, {});
    hooks_.send(K::toviPrivacyScreen, byte(privacy_));
    hooks_.send(K::toviHostMute, byte(muted_));
}

// Three modes per display: its own at 1× and 2×, and a smaller one; the first is in use.
std::vector<ToviResolution>& SessionControls::modesOf(std::uint32_t display) {
    auto& modes = modes_[display];
    // Built on first use, together with the entry in current_. Code that reads current_ must call
    // modesOf() first, or operator[] would give mode 0.
    if (modes.empty()) {
        // Ten ids for each display keep their modes apart: display 100 gets 1001, 1002 and 1003.
        const auto base = static_cast<std::int32_t>(display * 10);
        modes = {{base + 1, 1920, 1080, 1920, 1080, 60},
                 {base + 2, 1280, 720, 2560, 1440, 60},
                 {base + 3, 1024, 640, 1024, 640, 60}};
        current_[display] = base + 1;
    }
    return modes;
}

// A Set is checked and applied first; then List and Set alike are answered with the display's
// modes. A refused Set therefore brings the reason along with the list to choose from.
void SessionControls::resolution(ByteView payload, std::uint32_t desktop) {
    const auto request = KindRecords::fromClient<K::toviResolution>(payload);
    if (!request) return;
    ToviResolutionOptions options;
    if (const auto* list = std::get_if<ToviResolutionRequest::List>(&request->value)) {
        options.display = list->display;
    } else {
        const auto& set = std::get<ToviResolutionRequest::Set>(request->value);
        options.display = set.display;
        if (knows(set.display)) {
            auto& modes = modesOf(set.display);
            const bool offered = std::any_of(modes.begin(), modes.end(), [&](const ToviResolution& m) { return m.id == set.wanted; });
            if (!offered) {
                options.error = "That mode is not offered.";
            } else if (set.current != current_[set.display]) {
                // The client names the mode it believes is in use. If that differs, it chose from
                // an outdated list and nothing is changed.
                options.error = "The display changed; choose again.";
            } else {
                // Stored for the first change only: going from 1001 to 1002 and on to 1003 keeps
                // 1001 as the original.
                if (!original_.count(set.display)) original_[set.display] = current_[set.display];
                current_[set.display] = set.wanted;
                hooks_.print("display " + std::to_string(set.display) + " now in mode " + std::to_string(set.wanted));
            }
        }
    }
    // Covers List as well, and keeps modesOf() from creating modes for an unknown id.
    if (!knows(options.display)) {
        options.error = "No such display.";
    } else {
        options.choices = modesOf(options.display);
        options.current = current_[options.display];
        if (original_.count(options.display)) options.original = original_[options.display];
    }
    (void)desktop;
    hooks_.send(K::toviResolution, Wire::encode(options));
}

void SessionControls::virtualScreens(ByteView payload) {
    const auto change = KindRecords::fromClient<K::toviVirtualScreens>(payload);
    if (!change) return;
    // Compared while still signed: cast to size_t first, -1 would become a huge index.
    if (change->slot < 0 || change->slot >= static_cast<std::int64_t>(screens_.ids.size())) return sendScreens("No such slot.");
    auto& slot = screens_.ids[static_cast<std::size_t>(change->slot)];
    std::optional<std::uint32_t> show;
    if (change->removeID) {
        // The id must match what the slot holds now, so a late request cannot remove a screen
        // added since. An empty slot differs as well, so *slot below always has a value.
        if (slot != change->removeID) return sendScreens("That screen is already gone.");
        hooks_.print("virtual screen " + std::to_string(*slot) + " removed");
        slot.reset();
    } else {
        if (slot) return sendScreens("That slot is taken.");
        // A missing width or height is refused like a small one; 640 by 480 is the smallest size
        // accepted.
        if (!change->widthPt || !change->heightPt || *change->widthPt < 640 || *change->heightPt < 480)
            return sendScreens("That size is too small.");
        // The counter only goes up here, so an id is not given out again after its screen is
        // removed.
        slot = nextScreen_++;
        hooks_.print("virtual screen " + std::to_string(*slot) + " added, " + std::to_string(*change->widthPt) + "x" +
                     std::to_string(*change->heightPt) + " at " + std::to_string(change->scale.value_or(1)) + "x");
        // Stays empty unless autoSelect is true, so displaysChanged() is given a display to show
        // only on request.
        if (change->autoSelect.value_or(false)) show = *slot;
    }
    sendScreens();
    hooks_.displaysChanged(show);
}

void SessionControls::sendScreens(std::optional<std::string> error) {
    // The error goes into a copy, so it is sent once and does not stick to later lists.
    auto screens = screens_;
    screens.error = std::move(error);
    hooks_.send(K::toviVirtualScreens, Wire::encode(screens));
}

void SessionControls::hostAction(ByteView payload) {
    const auto request = KindRecords::fromClient<K::toviHostAction>(payload);
    if (!request) return;
    const auto& action = request->action;
    using R = ToviHostActionRequest;
    if (action == R::status) return answer(action, true, std::nullopt);
    // Without "enabled" this does not match, and the request falls through to the unknown action
    // reply at the end. The flag is stored before answer(), which reports it.
    if (action == R::setKeepAwake && request->enabled) {
        keepAwake_ = *request->enabled;
        return answer(action, true, keepAwake_ ? "Mac 會在連線時保持喚醒。" : "Mac 可以照常休眠。");
    }
    if (action == R::setAutoCleanVirtualScreens && request->enabled) {
        autoClean_ = *request->enabled;
        return answer(action, true, std::nullopt);
    }
    if (action == R::removeAllVirtualScreens) {
        for (auto& slot : screens_.ids) slot.reset();
        sendScreens();
        hooks_.displaysChanged(std::nullopt);
        return answer(action, true, "已移除所有延伸桌面。");
    }
    if (action == R::wakeDisplay) return answer(action, true, "Mac 顯示器已喚醒。");
    if (action == R::lockScreen) return answer(action, true, "Mac 螢幕已鎖定。");
    if (action == R::sleepDisplay) return answer(action, true, "Mac 顯示器已關閉。");
    if (action == R::sleepMac || action == R::restartMac) {
        // Answered before powerOff(), so the reply is handed over before the hook can end the
        // session.
        answer(action, true, action == R::sleepMac ? "Mac 即將睡眠。" : "Mac 即將重新啟動。");
        return hooks_.powerOff(action);
    }
    answer(action, false, "Unknown action.");
}

void SessionControls::answer(const std::string& action, bool ok, std::optional<std::string> message) {
    // Both switches travel with each answer, whatever the action was, so the client can refresh
    // them from any reply.
    ToviHostActionResponse response{action, ok, std::move(message), keepAwake_, autoClean_};
    hooks_.send(K::toviHostAction, Wire::encode(response));
}

void SessionControls::overview(ByteView payload) {
    const auto on = stateByte(payload);
    // A repeat of the present state is ignored, so previews go out once for each change from off
    // to on.
    if (!on || *on == watching_) return;
    watching_ = *on;
    if (watching_) sendPreviews();
}

void SessionControls::sendPreviews() {
    for (const auto& display : displays()) {
        auto picture = HostPictures::thumbnail(display.id);
        // The display id comes first as four bytes, highest first, then the picture: id 258 gives
        // 0, 0, 1, 2.
        Bytes payload{static_cast<std::uint8_t>(display.id >> 24), static_cast<std::uint8_t>(display.id >> 16),
                      static_cast<std::uint8_t>(display.id >> 8), static_cast<std::uint8_t>(display.id)};
        payload.insert(payload.end(), picture.begin(), picture.end());
        hooks_.send(K::toviDisplayPreview, std::move(payload));
    }
}

void SessionControls::privacyScreen(ByteView payload) {
    if (const auto on = stateByte(payload)) {
        privacy_ = *on;
        // Sent back even when nothing changed, unlike overview(), so the client gets a
        // confirmation for each valid request.
        hooks_.send(K::toviPrivacyScreen, byte(privacy_));
    }
}

void SessionControls::hostMute(ByteView payload) {
    if (const auto on = stateByte(payload)) {
        // Only the flag changes here; introduce() reads it again for the starting state.
        muted_ = *on;
        hooks_.send(K::toviHostMute, byte(muted_));
    }
}

} // namespace tovi::testhost
