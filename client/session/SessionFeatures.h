#pragma once

// The narrow interfaces through which the session hands decoded host messages to the subsystems
// built on top of it (host state, settings, menus, side channels, the Mac's pointer, path moves).
// Every method runs on the main thread unless it says otherwise. The defaults do nothing: a
// subsystem that is not installed sees nothing, and nothing pretends it was handled.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "tovi/annotation/ToviAnnotationPacket.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/files/ToviFileBrowserResponse.h"
#include "tovi/files/ToviFileChannelPacket.h"
#include "tovi/media/ToviMicState.h"
#include "tovi/pairing/SignedMacInfo.h"
#include "tovi/session/AppInfo.h"
#include "tovi/session/CursorShapeBlob.h"
#include "tovi/session/MacMenu.h"
#include "tovi/session/ToviVirtualScreens.h"
#include "tovi/settings/HostSettingsState.h"
#include "tovi/settings/ToviHostAction.h"
#include "tovi/settings/ToviResolution.h"

namespace tovi {

// Host capability and state reports: window pictures, apps, the Mac's description, displays,
// virtual screens, resolutions, host actions, mute, microphone, privacy screen, pencil.
class HostStateFeature {
public:
    virtual ~HostStateFeature() = default;
    virtual void thumbnail(std::uint32_t /*windowID*/, const QImage& /*image*/) {}
    virtual void appIcon(const std::string& /*bundleID*/, const QImage& /*image*/) {}
    virtual void appList(const std::vector<AppInfo>& /*apps*/) {}
    virtual void cursorShape(const QImage& /*image*/, const CursorShape& /*shape*/) {}
    virtual void macInfo(const SignedMacInfo& /*info*/, const std::optional<Bytes>& /*connectionKey*/) {}
    virtual void displayOverview() {}
    virtual void displayPreview(std::uint32_t /*displayID*/, const std::optional<QImage>& /*image*/) {}
    virtual void virtualScreens(const ToviVirtualScreens& /*screens*/) {}
    virtual void resolution(const std::optional<ToviResolutionOptions>& /*options*/) {}
    virtual void hostAction(const ToviHostActionResponse& /*response*/) {}
    virtual void hostMute(std::uint8_t /*state*/) {}
    virtual void micState(const ToviMicState& /*state*/) {}
    virtual void privacyScreen(bool /*on*/) {}
    virtual void pencil() {}
    // The window list named other displays: previews of displays no longer listed go.
    virtual void displaysListed(const std::vector<std::uint32_t>& /*displayIDs*/) {}
    // The session ended: every cache is emptied, and late entries are dropped.
    virtual void tornDown() {}
    // The host's remote-input switch and the user's view-only switch, after the session took them.
    virtual void inputState(bool /*allowed*/) {}
    virtual void viewOnly(bool /*on*/) {}
};

class SettingsFeature {
public:
    virtual ~SettingsFeature() = default;
    virtual void receiveSettings(const HostSettingsState& /*state*/) {}
    // The session moved to another connection: the host reports its settings afresh there.
    virtual void connectionReplaced() {}
    virtual void tornDown() {}
};

class MenuFeature {
public:
    virtual ~MenuFeature() = default;
    virtual void receiveMenus(const MacMenu& /*menu*/) {}
    // The session moved to another connection: the menus are fetched again there.
    virtual void connectionReplaced() {}
    virtual void tornDown() {}
    // The next token of the session's one menu counter, shared by the menu bar's fetch, submenu
    // fetches and presses; nothing when no menu subsystem keeps it.
    virtual std::optional<std::int64_t> takeToken() { return std::nullopt; }
};

// File channel, sound, annotations, clipboard and the file browser.
class SideChannelFeature {
public:
    virtual ~SideChannelFeature() = default;
    virtual void filePacket(const ToviFileChannelPacket::Incoming& /*packet*/) {}
    virtual void audioState(const StreamHeader& /*header*/, const Bytes& /*payload*/) {}
    virtual void audioPCM(const StreamHeader& /*header*/, const Bytes& /*payload*/) {}
    virtual void annotations(const ToviAnnotationPacket& /*packet*/) {}
    virtual void clipboard(const Bytes& /*payload*/) {}
    virtual void clipboardImage(const Bytes& /*payload*/) {}
    virtual void clipboardReceipt(const Bytes& /*payload*/) {}
    virtual void hostClipboardChanged(std::optional<std::int64_t> /*level*/) {}
    // The session moved to another connection: subscriptions are made again there.
    virtual void connectionReplaced() {}
    virtual void fileBrowser(const std::optional<ToviFileBrowserResponse>& /*response*/) {}
    // The Mac reported that it cannot send full-colour pictures (colour state 2).
    virtual void fullColorRefused() {}
    virtual void tornDown() {}
};

// The Mac's pointer reports; called on the network queue.
class PointerFeature {
public:
    virtual ~PointerFeature() = default;
    virtual void receivePointer(const Bytes& /*payload*/) {}
};

// Following the home path and moving the session between paths.
class PathFeature {
public:
    virtual ~PathFeature() = default;
    virtual void moveToNetworkIfListed() {}
    virtual void followBestPath() {}
    virtual void moveHomeIfListed() {}
    virtual void updateDiscovery() {}
    // The search for Macs starts over: its clock restarts and no nearby ask is remembered.
    virtual void restartSearch() {}
};

struct SessionFeatures {
    std::shared_ptr<HostStateFeature> host = std::make_shared<HostStateFeature>();
    std::shared_ptr<SettingsFeature> settings = std::make_shared<SettingsFeature>();
    std::shared_ptr<MenuFeature> menus = std::make_shared<MenuFeature>();
    std::shared_ptr<SideChannelFeature> sideChannels = std::make_shared<SideChannelFeature>();
    std::shared_ptr<PointerFeature> pointer = std::make_shared<PointerFeature>();
    std::shared_ptr<PathFeature> path = std::make_shared<PathFeature>();
};

} // namespace tovi
