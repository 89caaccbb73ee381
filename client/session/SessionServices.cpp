/*
 * Builds the services of a session around copies of one port and routes the session's incoming
 * reports to them. Host reports go through a small adapter that also tells the sound about changed
 * input gates, while side-channel messages are forwarded to the file, sound, browser and clipboard
 * parts. In the other direction, the port's closures look up the session object through a shared
 * handle at each call. The handle may therefore be filled after the services are made, and the
 * closures give fallback answers while it names no object.
 */
#include "session/SessionServices.h"

#include <QPointer>

#include "session/PathMover.h"
#include "session/SessionLink.h"
#include "session/StreamClient.h"

namespace tovi {

namespace {

// The host-state interface of the services: the host's reports, and the gates that end the
// microphone.
class ServicesHostFeature final : public HostStateFeature {
public:
    // The host state is shared, but the sound is held weakly, so this adapter does not keep it
    // alive once the services have let go of it.
    ServicesHostFeature(std::shared_ptr<HostState> host, std::weak_ptr<HostSound> sound)
        : host_(std::move(host)), sound_(std::move(sound)) {}
    void appList(const std::vector<AppInfo>& apps) override { host_->appList(apps); }
    void macInfo(const SignedMacInfo& info, const std::optional<Bytes>& key) override { host_->macInfo(info, key); }
    void displayOverview() override { host_->displayOverview(); }
    void displayPreview(std::uint32_t id, const std::optional<QImage>& image) override { host_->displayPreview(id, image); }
    void virtualScreens(const ToviVirtualScreens& screens) override { host_->virtualScreens(screens); }
    void resolution(const std::optional<ToviResolutionOptions>& options) override { host_->resolution(options); }
    void hostAction(const ToviHostActionResponse& response) override { host_->hostAction(response); }
    void hostMute(std::uint8_t state) override { host_->hostMute(state); }
    void micState(const ToviMicState& state) override { host_->micState(state); }
    void privacyScreen(bool on) override { host_->privacyScreen(on); }
    void pencil() override { host_->pencil(); }
    void tornDown() override { host_->tornDown(); }
    void inputState(bool allowed) override {
        // The host state takes the report before the sound is told, so whatever the sound reads
        // from it is already the new value.
        host_->inputState(allowed);
        if (auto sound = sound_.lock()) sound->inputGatesChanged();
    }
    // The flag is not forwarded and the host state is not told; the sound only learns that a gate
    // has changed.
    void viewOnly(bool) override {
        if (auto sound = sound_.lock()) sound->inputGatesChanged();
    }

private:
    std::shared_ptr<HostState> host_;
    std::weak_ptr<HostSound> sound_;
};

} // namespace

// The host state is made before the sound and the commands, because both are given a reference to
// it. The member order in the class matters for the same reason: members are destroyed in reverse,
// so the services drop the commands and the sound before the host state. Without a saved-Mac
// store, groups stays null and users of it must check.
std::shared_ptr<SessionServices> SessionServices::make(SessionPort port, ServiceOptions options) {
    std::shared_ptr<SessionServices> services(new SessionServices());
    services->clipboard_ = options.clipboard;
    services->host = std::make_shared<HostState>(port);
    services->settings = std::make_shared<SettingsService>(port);
    services->menus = std::make_shared<MenuFetcher>(port);
    services->browser = std::make_shared<RemoteFileBrowser>(port, options.downloads);
    services->sound = std::make_shared<HostSound>(port, *services->host, options.sound);
    services->files = std::make_shared<FileChannelBinding>(port, options.files);
    services->recording = std::make_shared<RecordingToggle>(port, options.colors, options.recorder);
    services->commands = std::make_unique<SessionCommands>(port, *services->host);
    if (options.savedMacs) services->groups = std::make_unique<DeviceGroups>(*options.savedMacs);
    // The callback is stored in the host state, so it captures the sound weakly; a shared pointer
    // there would let the host state prolong the sound's life.
    std::weak_ptr<HostSound> sound = services->sound;
    services->host->micUnavailable = [sound] {
        if (auto alive = sound.lock()) alive->micUnavailable();
    };
    return services;
}

// shared_from_this needs an object already owned by a shared_ptr. The private constructor leaves
// make as the way to get one, which guarantees that.
void SessionServices::install(SessionFeatures& features) {
    features.host = std::make_shared<ServicesHostFeature>(host, sound);
    features.settings = settings;
    features.menus = menus;
    features.sideChannels = shared_from_this();
}

void SessionServices::filePacket(const ToviFileChannelPacket::Incoming& packet) { files->receive(packet); }

void SessionServices::audioState(const StreamHeader&, const Bytes& payload) { sound->audioState(payload); }

void SessionServices::audioPCM(const StreamHeader&, const Bytes& payload) { sound->audioPCM(payload); }

void SessionServices::annotations(const ToviAnnotationPacket& packet) { host->annotationPacket(packet); }

void SessionServices::fileBrowser(const std::optional<ToviFileBrowserResponse>& response) {
    browser->received(response);
}

void SessionServices::clipboard(const Bytes& payload) { clipboard_.receiveClipboard(payload); }

void SessionServices::clipboardImage(const Bytes& payload) {
    // One message kind carries two meanings: with bytes it is an image to take over, and empty it
    // is the host's announcement that it supports clipboard images. For the announcement the flag
    // is set and published before the hook runs, so the hook finds it in place.
    if (!payload.empty()) return clipboard_.receiveClipboardImage(payload);
    host->values().hostSupportsClipboardImages = true;
    host->changed();
    clipboard_.clipboardImagesOffered();
}

void SessionServices::clipboardReceipt(const Bytes& payload) { clipboard_.clipboardReceipt(payload); }

void SessionServices::hostClipboardChanged(std::optional<std::int64_t> level) { clipboard_.hostClipboardChanged(level); }

// The host state is not ended here; it gets its own tornDown through the adapter that install
// registers.
void SessionServices::tornDown() {
    clipboard_.tornDown();
    recording->tornDown();
    sound->tornDown();
    browser->reset();
    files->tornDown();
}

// Null both before set and after the session object is destroyed, since a QPointer clears itself
// when its QObject goes away. Callers must test the result each time and not store it.
StreamClient* ClientHandle::client() const {
    return pointer_ ? static_cast<QPointer<StreamClient>*>(pointer_.get())->data() : nullptr;
}

// Puts a new QPointer in place and leaves the old one untouched, so a copied ClientHandle would
// not see the change. The closures share the handle itself through a shared_ptr and do see it.
void ClientHandle::set(StreamClient& client) { pointer_ = std::make_shared<QPointer<StreamClient>>(&client); }

bool filesOnlySession(const ClientHandle& handle) {
    auto* client = handle.client();
    // A session dialled without a recorded reason compares unequal here and counts as an ordinary
    // one.
    return client && client->session() && client->session()->why == DialReason::files;
}

FileChannelBinding::Context fileContext(std::shared_ptr<ClientHandle> handle) {
    FileChannelBinding::Context context;
    context.peerName = [handle] {
        auto* client = handle->client();
        return client ? client->hostName() : std::string("Mac");
    };
    context.filesOnly = [handle] { return filesOnlySession(*handle); };
    context.filesOnlyReady = [handle] {
        if (auto* client = handle->client()) client->filesOnlyReady();
    };
    return context;
}

// The closures capture the handle and never the client, so a port does not keep the session object
// alive. With no client, sends do nothing and questions get false, zero or an empty value.
SessionPort portFor(std::shared_ptr<Scheduler> main, std::shared_ptr<ClientHandle> handle) {
    SessionPort port;
    port.main = std::move(main);
    port.send = [handle](StreamMessageKind kind, Bytes payload) {
        if (auto* client = handle->client()) client->send(kind, std::move(payload));
    };
    port.sendMessage = [handle](StreamMessageKind kind, Bytes message) {
        if (auto* client = handle->client()) client->sendMessage(kind, std::move(message));
    };
    port.wallClock = [handle] {
        auto* client = handle->client();
        return client ? client->wallClock() : 0.0;
    };
    port.connected = [handle] {
        auto* client = handle->client();
        return client && client->connected();
    };
    port.viewOnly = [handle] {
        auto* client = handle->client();
        return client && client->viewOnly();
    };
    port.hostAllowsRemoteInput = [handle] {
        auto* client = handle->client();
        // Without a client this answers false, although a port left at its defaults answers true.
        return client && client->hostAllowsRemoteInput();
    };
    port.macName = [handle] {
        auto* client = handle->client();
        return client ? client->macName().toStdString() : std::string();
    };
    port.displays = [handle] {
        auto* client = handle->client();
        return client ? client->displays() : std::vector<ToviDisplay>();
    };
    port.desktopDisplay = [handle] {
        auto* client = handle->client();
        return client ? client->desktopDisplay() : std::optional<std::uint32_t>();
    };
    port.active = [handle] {
        auto* client = handle->client();
        return client ? client->active() : StreamSource::none();
    };
    port.filesTrusted = [handle] {
        auto* client = handle->client();
        if (!client || !client->session()) return false;
        const auto& session = *client->session();
        if (!session.route.isHome()) return true;
        // At home, a session with no trust recorded is refused just like one whose trust is of
        // another kind than Saved.
        return session.home && std::holds_alternative<DiscoveryPolicy::HomeTrust::Saved>(session.home->value);
    };
    port.currentConnection = [handle] {
        auto* client = handle->client();
        return client ? client->link().current() : ConnectionRef();
    };
    // Answers wait longer on a slow link: the expiry of menus and settings reads the worst round trip.
    port.lastRttMaxMs = [handle] {
        // SessionPort::answerTimeout turns this into seconds: 1500 ms gives 6 s, while 800 ms
        // would give 3.2 s and so stays at the 4 s floor, as does no measurement.
        auto* client = handle->client();
        return client ? client->lastRttMaxMs() : std::optional<std::int64_t>();
    };
    port.noteAction = [handle] {
        if (auto* client = handle->client()) client->noteAction();
    };
    port.carryingLostSession = [handle] {
        auto* client = handle->client();
        if (!client) return false;
        const auto& mover = client->mover();
        // All three must hold: the old session is dead, a move is under way, and that move started
        // from a remote route. A move made while the session still lives does not hold requests
        // back.
        return mover.record().sessionDead && mover.moving() && mover.moving()->kind == MoveKind::fromRemote;
    };
    return port;
}

} // namespace tovi
