#pragma once

// One session's view of the stand-in Mac's displays and power, answering what the settings panel
// sends: display modes per display (`toviResolution` list and set), three virtual-screen slots
// whose screens join the displays (`toviVirtualScreens`), previews of every display while they
// are watched (`toviDisplayOverview`), host actions with the keep-awake and clean-up switches
// (`toviHostAction`; sleeping or restarting the Mac answers, then ends the session), the privacy
// screen and the Mac's mute. `introduce` announces all of it after the hello. Messages leave
// through the `Send` it is given; used on the session's queue only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tovi/core/StreamMessageKind.h"
#include "tovi/session/ToviDisplay.h"
#include "tovi/session/ToviVirtualScreens.h"
#include "tovi/settings/ToviResolution.h"

namespace tovi::testhost {

class SessionControls {
public:
    using Send = std::function<void(StreamMessageKind, Bytes)>;
    struct Hooks {
        Send send;
        // The displays changed (a virtual screen came or went): the window list again; `show`
        // names a new screen to stream as the desktop.
        std::function<void(std::optional<std::uint32_t> show)> displaysChanged;
        // The Mac goes to sleep or restarts: the session ends.
        std::function<void(const std::string& why)> powerOff;
        std::function<void(const std::string& line)> print;
    };
    explicit SessionControls(Hooks hooks);

    // The fixed displays followed by the virtual screens.
    std::vector<ToviDisplay> displays() const;
    bool knows(std::uint32_t display) const;

    // After the hello: the virtual-screen slots, the host-action switches, resolution and
    // overview support, the privacy screen and the mute state.
    void introduce();
    // Each is one client message of its kind; what does not decode is ignored.
    void resolution(ByteView payload, std::uint32_t desktop);
    void virtualScreens(ByteView payload);
    void hostAction(ByteView payload);
    void overview(ByteView payload);
    void privacyScreen(ByteView payload);
    void hostMute(ByteView payload);

private:
    std::vector<ToviResolution>& modesOf(std::uint32_t display);
    void sendScreens(std::optional<std::string> error = std::nullopt);
    void sendPreviews();
    void answer(const std::string& action, bool ok, std::optional<std::string> message);

    Hooks hooks_;
    std::map<std::uint32_t, std::vector<ToviResolution>> modes_;
    std::map<std::uint32_t, std::int32_t> current_;
    std::map<std::uint32_t, std::int32_t> original_;
    ToviVirtualScreens screens_{{std::nullopt, std::nullopt, std::nullopt}, std::nullopt};
    std::uint32_t nextScreen_ = 100;
    bool keepAwake_ = true;
    bool autoClean_ = true;
    bool watching_ = false;
    bool privacy_ = false;
    bool muted_ = false;
};

} // namespace tovi::testhost
