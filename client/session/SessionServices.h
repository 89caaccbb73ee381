#pragma once

// Everything the screens ask of a live session besides the picture and input, in one place:
// host state, settings, menus, groups, recording, the file channel, the file
// browser, sound and the commands. `install` hands the session's feature interfaces to it;
// `portFor` reads what the services need from a session object. Main thread only.

#include <filesystem>
#include <memory>

#include "session/DeviceGroups.h"
#include "session/FileChannelBinding.h"
#include "session/HostSound.h"
#include "session/HostState.h"
#include "session/MenuFetcher.h"
#include "session/RecordingToggle.h"
#include "session/RemoteFileBrowser.h"
#include "session/SessionCommands.h"
#include "session/SettingsService.h"

namespace tovi {

class StreamClient;

// The clipboard engines the side channels hand the host's clipboard messages to.
struct ClipboardHooks {
    std::function<void(const Bytes&)> receiveClipboard = [](const Bytes&) {};
    // The host takes clipboard images: the subscription is renewed and the device clipboard read again.
    std::function<void()> clipboardImagesOffered = [] {};
    std::function<void(const Bytes&)> receiveClipboardImage = [](const Bytes&) {};
    // A pong of a receipt's length, the Mac's clipboard level of each window list, the end.
    std::function<void(const Bytes&)> clipboardReceipt = [](const Bytes&) {};
    std::function<void(std::optional<std::int64_t>)> hostClipboardChanged = [](std::optional<std::int64_t>) {};
    std::function<void()> connectionReplaced = [] {};
    std::function<void()> tornDown = [] {};
};

struct ServiceOptions {
    // The process's saved-Mac store, which keeps the device groups; absent: no groups.
    SavedMacStore* savedMacs = nullptr;
    std::filesystem::path downloads;
    SoundDevices sound;
    std::shared_ptr<MovieRecorder> recorder;
    ColorSwitches colors;
    FileChannelBinding::Context files;
    ClipboardHooks clipboard;
};

class SessionServices : public SideChannelFeature, public std::enable_shared_from_this<SessionServices> {
public:
    static std::shared_ptr<SessionServices> make(SessionPort port, ServiceOptions options);

    // Routes the session's feature interfaces here.
    void install(SessionFeatures& features);

    std::shared_ptr<HostState> host;
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<MenuFetcher> menus;
    std::shared_ptr<RemoteFileBrowser> browser;
    std::shared_ptr<HostSound> sound;
    std::shared_ptr<FileChannelBinding> files;
    std::shared_ptr<RecordingToggle> recording;
    std::unique_ptr<SessionCommands> commands;
    std::unique_ptr<DeviceGroups> groups; // with a saved-Mac store only

    // SideChannelFeature
    void filePacket(const ToviFileChannelPacket::Incoming& packet) override;
    void audioState(const StreamHeader& header, const Bytes& payload) override;
    void audioPCM(const StreamHeader& header, const Bytes& payload) override;
    void annotations(const ToviAnnotationPacket& packet) override;
    void fileBrowser(const std::optional<ToviFileBrowserResponse>& response) override;
    void clipboard(const Bytes& payload) override;
    void clipboardImage(const Bytes& payload) override;
    void clipboardReceipt(const Bytes& payload) override;
    void hostClipboardChanged(std::optional<std::int64_t> level) override;
    void connectionReplaced() override { clipboard_.connectionReplaced(); }
    void fullColorRefused() override { recording->tornDown(); }
    void tornDown() override;

private:
    SessionServices() = default;

    ClipboardHooks clipboard_;
};

// Names the session object a port reads; set once the object exists (the services are made
// before it, since its environment carries them). Nothing is read while it is unset or gone.
struct ClientHandle {
    StreamClient* client() const;
    void set(StreamClient& client);

private:
    std::shared_ptr<void> pointer_;
};

// The port of the session object `handle` names; `main` is the session's main scheduler.
SessionPort portFor(std::shared_ptr<Scheduler> main, std::shared_ptr<ClientHandle> handle);
// Whether the session `handle` names was dialled for files only.
bool filesOnlySession(const ClientHandle& handle);
// The file channel's view of the session `handle` names: its Mac's name, whether it is a
// files-only session, and that session's completion when its channel comes ready.
FileChannelBinding::Context fileContext(std::shared_ptr<ClientHandle> handle);

} // namespace tovi
