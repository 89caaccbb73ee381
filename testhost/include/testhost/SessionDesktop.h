#pragma once

// One session's view of the stand-in Mac's desktop: the windows (which scripts and the client's
// commands change), the displays, the apps (HostDesktop::apps) with their icons, window
// thumbnails (HostPictures) and the Mac's pointer. Requests act on it as a Mac would: `launchApp` opens a window of that app (or does
// nothing for an app it does not have), `windowCommand` closes, minimises (both take the window
// off the list) or fills the display with a window, `toviDisplay` makes another display the
// desktop's. Messages leave through the `Send` it is given; used on the session's queue only.

#include <cstdint>
#include <functional>
#include <vector>

#include "tovi/core/StreamMessageKind.h"
#include "tovi/session/AppInfo.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/LaunchApp.h"
#include "tovi/session/ToviDisplay.h"
#include "tovi/session/WindowCommand.h"
#include "tovi/session/WindowInfo.h"

namespace tovi::testhost {

class SessionDesktop {
public:
    using Send = std::function<void(StreamMessageKind, Bytes)>;
    SessionDesktop(int displayWidth, int displayHeight, Send send);

    const std::vector<WindowInfo>& windows() const { return windows_; }
    const WindowInfo* window(std::uint32_t id) const;
    std::uint32_t desktopDisplay() const { return desktopDisplay_; }

    // What follows the first window list: the app list, every app's icon, a thumbnail of every
    // window and the cursor shape.
    void introduce();
    void sendThumbnail(const WindowInfo& window);

    // Each is true when the window list changed (the session sends it again).
    bool replaceWindows(std::vector<WindowInfo> windows); // a script's new list; thumbnails follow
    bool launch(const LaunchApp& request);
    bool command(const WindowCommand& command);
    // `displays`: the Mac's displays now, virtual screens included.
    bool showDisplay(std::uint32_t id, const std::vector<ToviDisplay>& displays);

    // The Mac's pointer after an input message: where a pointer event put it, with the count of
    // input messages seen so far.
    void input(const InputEvent& event);

private:
    int displayWidth_;
    int displayHeight_;
    Send send_;
    std::vector<WindowInfo> windows_;
    std::uint32_t desktopDisplay_;
    std::uint32_t nextWindowID_ = 200;
    std::int64_t inputsSeen_ = 0;
    double pointerX_ = 0.5;
    double pointerY_ = 0.5;
};

} // namespace tovi::testhost
