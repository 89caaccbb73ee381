/*
 * Keeps one session's desktop as a list of windows plus the display being shown, and changes it at
 * the client's request. Messages leave through the send callback given at construction:
 * introduce() sends the opening set, the window methods send thumbnails for windows they add or
 * resize, and input() reports the pointer back. The methods that return bool say whether the
 * request was carried out, and a refused request leaves the state as it was.
 */
#include "testhost/SessionDesktop.h"

#include <algorithm>
#include <cmath>

#include "tovi/core/Wire.h"

#include "testhost/HostDesktop.h"
#include "testhost/HostPictures.h"
#include "testhost/ImageEncoder.h"
#include "tovi/session/CursorShapeBlob.h"
#include "tovi/session/ImageBlob.h"
#include "tovi/session/MacPointer.h"

namespace tovi::testhost {
namespace {

constexpr int cursorSize = 32;

} // namespace

SessionDesktop::SessionDesktop(int displayWidth, int displayHeight, Send send)
    : displayWidth_(displayWidth), displayHeight_(displayHeight), send_(std::move(send)),
      windows_(HostDesktop::windows()), desktopDisplay_(HostDesktop::mainDisplay) {}

const WindowInfo* SessionDesktop::window(std::uint32_t id) const {
    const auto found = std::find_if(windows_.begin(), windows_.end(), [&](const WindowInfo& w) { return w.id == id; });
    // The pointer leads into windows_, so it must not be kept across a call that replaces,
    // reorders, inserts or erases windows.
    return found == windows_.end() ? nullptr : &*found;
}

void SessionDesktop::introduce() {
    const auto& apps = HostDesktop::apps();
    send_(StreamMessageKind::appList, Wire::encode(apps));
    for (const auto& w : windows_) sendThumbnail(w);
    // Every app but the last has an icon, so a client shows the letters once too.
    for (std::size_t i = 0; i + 1 < apps.size(); ++i)
        send_(StreamMessageKind::appIcon, ImageBlob::encodeIcon(apps[i].bundleID, HostPictures::icon(apps[i].bundleID)));
    send_(StreamMessageKind::cursorShape,
          CursorShapeBlob::encode(1, 1, cursorSize / 2.0, cursorSize / 2.0, ImageEncoder::arrowPng(cursorSize)));
}

void SessionDesktop::sendThumbnail(const WindowInfo& window) {
    // A window without a picture is skipped silently, with no empty thumbnail sent.
    if (auto jpeg = HostPictures::thumbnail(window.id); !jpeg.empty())
        send_(StreamMessageKind::thumbnail, ImageBlob::encodeThumbnail(window.id, jpeg));
}

bool SessionDesktop::replaceWindows(std::vector<WindowInfo> windows) {
    windows_ = std::move(windows);
    for (const auto& w : windows_) sendThumbnail(w);
    return true;
}

bool SessionDesktop::launch(const LaunchApp& request) {
    const auto& all = HostDesktop::apps();
    const auto app = std::find_if(all.begin(), all.end(), [&](const AppInfo& a) { return a.bundleID == request.bundleID; });
    if (app == all.end()) return false;
    // An app that already has a window comes to the front: its windows lead the list.
    std::stable_partition(windows_.begin(), windows_.end(),
                          [&](const WindowInfo& w) { return w.bundleID == request.bundleID; });
    // After the partition the front window belongs to this app exactly when the app has any
    // window, so one look is enough. With windows A1 B1 A2 B2, launching B gives B1 B2 A1 A2.
    if (!windows_.empty() && windows_.front().bundleID == request.bundleID) return true;
    windows_.insert(windows_.begin(), WindowInfo{nextWindowID_++, "Untitled", app->name, app->bundleID, 640, 480});
    sendThumbnail(windows_.front());
    return true;
}

bool SessionDesktop::command(const WindowCommand& command) {
    const auto found =
        std::find_if(windows_.begin(), windows_.end(), [&](const WindowInfo& w) { return w.id == command.id; });
    if (found == windows_.end()) return false;
    switch (command.action) {
    case WindowCommand::Action::close:
    case WindowCommand::Action::minimize:
        // Closing and minimizing both drop the window from the list. The erase invalidates
        // `found`, hence the immediate return.
        windows_.erase(found);
        return true;
    case WindowCommand::Action::fullScreen:
        found->width = displayWidth_;
        found->height = displayHeight_;
        sendThumbnail(*found);
        return true;
    }
    return false;
}

bool SessionDesktop::showDisplay(std::uint32_t id, const std::vector<ToviDisplay>& displays) {
    if (std::none_of(displays.begin(), displays.end(), [&](const ToviDisplay& d) { return d.id == id; })) return false;
    desktopDisplay_ = id;
    return true;
}

void SessionDesktop::input(const InputEvent& event) {
    ++inputsSeen_;
    // A pointer with an infinite or NaN coordinate keeps the last good position, but the event is
    // still counted and answered.
    if (const auto* pointer = std::get_if<InputEvent::Pointer>(&event.value);
        pointer && std::isfinite(pointer->x) && std::isfinite(pointer->y)) {
        pointerX_ = pointer->x;
        pointerY_ = pointer->y;
    }
    MacPointer report;
    report.x = MacPointer::rounded(pointerX_);
    report.y = MacPointer::rounded(pointerY_);
    // Judged on the unrounded position with both edges included: 0 and 1 are inside, 1.001 is not.
    report.inside = pointerX_ >= 0 && pointerX_ <= 1 && pointerY_ >= 0 && pointerY_ <= 1;
    report.seen = inputsSeen_;
    send_(StreamMessageKind::macPointer, Wire::encode(report));
}

} // namespace tovi::testhost
