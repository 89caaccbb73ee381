/*
 * Gathers what one window needs for its Mac: discovery, the stream client, the video stream, the
 * session services and the models the views read, all wired together in the constructor. Opened
 * links, row taps and pairing calls go to the client or its pairing flows; the results return
 * through stateChanged and the service callbacks, which end in changed(). Beside the client's
 * state the window keeps a shown status line, a pending link, a link problem, a shortcut prompt
 * and a row cache. The order of construction and teardown matters, because many callbacks capture
 * the window itself.
 */
#include "WindowSession.h"

#include <QPointer>

#include <algorithm>

#include <QStandardPaths>

#include "SavedMacDial.h"
#include "recording/RecordingBarModel.h"
#include "recording/ToviMovieRecorder.h"
#include "clipboard/ClipboardSharing.h"
#include "clipboard/QtPasteboard.h"
#include "clipboard/SessionClipboard.h"
#include "clipboard/ThisDeviceModel.h"
#include "markup/MarkupModel.h"
#include "mirror/MirrorReceiverModel.h"
#include "MirrorLink.h"
#include "connect/HomeDialing.h"
#include "connect/MacRows.h"
#include "connect/SavedMacs.h"
#include "connect/store/ToviShortcut.h"
#include "screens/menus/MacMenuModel.h"
#include "session/ClientStatsReporter.h"
#include "session/PreferenceStore.h"
#include "session/SessionServices.h"
#include "tovi/media/ToviDesktopMedia.h"
#include "tovi/net/InterfaceCatalog.h"
#include "tovi/session/SafeText.h"
#include "screens/pairing/ProblemPlace.h"
#include "screens/stream/StreamScreenModel.h"
#include "screens/settings/HostSettingsModel.h"
#include "screens/files/FilePanelModel.h"
#include "session/StreamClient.h"
#include "session/PathFollower.h"
#include "session/SessionLink.h"
#include "session/StreamClientPairing.h"
#include "video/VideoStream.h"

namespace tovi {

namespace {

// The session's discovery calls reach the window's discovery; its path moves stay the session's.
class WindowPathFeature final : public PathFeature {
public:
    WindowPathFeature(std::shared_ptr<PathFeature> moves, std::weak_ptr<WindowDiscovery> discovery)
        : moves_(std::move(moves)), discovery_(std::move(discovery)) {}
    void moveToNetworkIfListed() override { moves_->moveToNetworkIfListed(); }
    void followBestPath() override { moves_->followBestPath(); }
    void moveHomeIfListed() override { moves_->moveHomeIfListed(); }
    void updateDiscovery() override {
        if (const auto discovery = discovery_.lock()) discovery->updateDiscovery();
    }
    void restartSearch() override {
        if (const auto discovery = discovery_.lock()) discovery->restartSearch();
    }

private:
    std::shared_ptr<PathFeature> moves_;
    // Weak, so the session's environment does not keep the window's discovery alive; once that is
    // gone, updateDiscovery and restartSearch do nothing.
    std::weak_ptr<WindowDiscovery> discovery_;
};

const char* routeWord(FoundMac::Route route) {
    switch (route) {
    case FoundMac::Route::network: return "network";
    case FoundMac::Route::direct: return "direct";
    case FoundMac::Route::remote: break;
    }
    return "remote";
}

} // namespace

// Builds the parts in order of need: discovery, services, client, then the models that read the
// client. The environment in seams.session is extended on the way, with features and the path
// wrapper, before it moves into the client.
WindowSession::WindowSession(SavedMacStore& store, Seams seams, QObject* parent)
    : QObject(parent), store_(store), main_(seams.session.main), commands_(store, *this), groups_(store),
      wake_(std::move(seams.wake)) {
    auto identity = seams.session.identity;
    // Copied out now, because the environment has been moved into the client by the time the
    // settings panel is made.
    const auto settingsFile = seams.session.settingsFile;
    // Before the client, so that the client's discovery calls reach it; its hooks run only once
    // the window has started it.
    discovery_ = std::make_shared<WindowDiscovery>(*main_, *seams.session.network, std::move(seams.discovery), discoveryHooks());
    stream_ = std::make_unique<VideoStream>();
    // The services come first: the session's environment carries them.
    auto handle = std::make_shared<ClientHandle>();
    // The handle stays empty until the client exists further down. The sound and colour callbacks
    // below therefore ask it for the client at each call and have an answer ready for null.
    ServiceOptions options;
    options.files = fileContext(handle);
    // Each file channel carries a call over the desktop's camera, microphone and sound output; what
    // the camera takes is also shown in the call panel.
    auto preview = std::make_shared<CameraPreview>(main_);
    // The hook holds the scheduler and the preview by value, so it does not need the window. The
    // camera devices are wrapped before the media moves into the call factory, which is how the
    // preview gets to see the pictures.
    options.files.prepare = [main = main_, preview](ToviFileChannel& channel) {
        auto media = ToviDesktopMedia::callMedia();
        media.devices = preview->wrap(std::move(media.devices));
        channel.setCallFactory(ToviCall::factory(*main, std::move(media)));
    };
    options.savedMacs = &store;
    // The desktop's default sound output and microphone, opened only when the session asks.
    options.sound.player = [main = main_] { return ToviAudioPlayer::create(*main, ToviDesktopMedia::audioOutputs()); };
    options.sound.microphone = ToviDesktopMedia::micCaptures(main_);
    // While the handle has no client this answers true, unlike the colour queries below, which
    // then answer false.
    options.sound.autoMuteHostWhenListening = [handle] {
        auto* client = handle->client();
        return !client || client->autoMuteHostWhenListening();
    };
    const auto cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An empty cache location leaves downloads unset; joined with "browse" it would turn into a
    // folder relative to the working directory. The recorder gets an empty path for the same
    // reason.
    if (!cache.isEmpty()) options.downloads = std::filesystem::path(cache.toStdString()) / "browse";
    // Movies wait in a private folder beside the downloads until they are saved or discarded.
    recorder_ = std::make_shared<ToviMovieRecorder>(cache.isEmpty() ? std::filesystem::path()
                                                                     : std::filesystem::path(cache.toStdString()) / "recordings");
    stream_->setMovie(recorder_);
    options.recorder = recorder_;
    options.colors.motionColor = [handle] { return handle->client() && handle->client()->motionColor(); };
    options.colors.fullColor = [handle] { return handle->client() && handle->client()->fullColor(); };
    options.colors.setFullColor = [handle](bool on) {
        if (auto* client = handle->client()) client->setFullColor(on);
    };
    options.colors.setMotionColor = [handle](bool on) {
        if (auto* client = handle->client()) client->setMotionColor(on);
    };
    pasteboard_ = std::make_unique<QtPasteboard>();
    const auto clipboardPreferences = PreferenceStore::file(seams.session.settingsFile);
    clipboard_ = std::make_unique<ClipboardSharing>(main_, clipboardPort(handle), *pasteboard_, clipboardPreferences);
    clipboard_->observeApplication();
    // The hooks are taken before SessionServices::make consumes the options, so the clipboard has
    // to be built ahead of the services.
    options.clipboard = clipboard_->hooks();
    services_ = SessionServices::make(portFor(main_, handle), std::move(options));
    services_->install(seams.session.features);
    // A plain PathFeature stands in when the environment has none, because the wrapper forwards
    // the path moves without a null check. The wrapper must be in place before the environment
    // moves into the client.
    auto moves = seams.session.features.path ? seams.session.features.path : std::make_shared<PathFeature>();
    seams.session.features.path = std::make_shared<WindowPathFeature>(std::move(moves), discovery_);
    files_ = std::make_unique<FilePanelModel>();
    files_->setCameraPreview(preview);
    client_ = std::make_unique<StreamClient>(std::move(seams.session));
    // From here on the callbacks that captured the handle reach the client.
    handle->set(*client_);
    stats_ = std::make_unique<ClientStatsReporter>();
    // This callback and those for sound, recording, host and settings capture the window, so the
    // destructor swaps them for empty ones before the window's parts go.
    services_->files->changed = [this] { fileChannelChanged(); };
    // The view-only tools menu reads the sound and the recording.
    services_->sound->changed = [this] {
        emit changed();
        settingsChanged();
    };
    recordingBar_ = std::make_unique<RecordingBarModel>(
        services_->recording, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    // Installed after recordingBar_ is made, because the callback uses it without a null check.
    services_->recording->changed = [this] {
        recordingBar_->refresh();
        emit changed();
        settingsChanged();
    };
    services_->host->changed = [this] {
        settingsChanged();
        // The markup model is made further down and goes early in the destructor, so a host change
        // can find it null.
        if (markup_) markup_->refresh();
    };
    services_->settings->changed = [this] { settingsChanged(); };
    macMenus_ = std::make_unique<MacMenuModel>(services_->menus);
    // Guarded by a QPointer in place of being emptied in the destructor: the callback needs
    // nothing but the menu model and goes quiet when that is deleted.
    services_->menus->changed = [menus = QPointer<MacMenuModel>(macMenus_.get())] {
        if (menus) menus->menusChanged();
    };
    stream_->onVideoSize = [this](QSize size) { client_->videoSizeChanged(size); };
    stream_->onColorFailure = [this] { client_->colorFailed(); };
    // The deleter does nothing, because stream_ keeps the ownership. The client's pointer must
    // therefore be cleared before the stream goes, which the destructor does.
    client_->setVideoSink(std::shared_ptr<VideoSink>(stream_.get(), [](VideoSink*) {}));
    client_->setSavedMacs(store_.savedMacs());
    client_->setSavedDial([this](const std::string& macID, DialReason why) { dialSaved(macID, why); });
    // The client's list replaces the stored one whole. It is captured by reference, so this relies
    // on updateSavedMacs running the function before it returns.
    client_->setSavedMacsWriter([this](const std::vector<SavedMac>& list) {
        store_.updateSavedMacs([&list](const std::vector<SavedMac>&) { return std::optional(list); });
    });
    // Pushed once now and again on each store change, which may come from another window over the
    // same store.
    client_->setDirectWirelessMacs(store_.directWirelessMacs());
    connect(&store_, &SavedMacStore::directWirelessMacsChanged, this,
            [this] { client_->setDirectWirelessMacs(store_.directWirelessMacs()); });
    QObject::connect(client_.get(), &StreamClient::published, this, [this](const QString& name, const QVariant&) {
        if (name == QLatin1String("hostSettings")) rememberDirectWireless();
    });
    screen_ = std::make_unique<StreamScreenModel>(*client_, StreamScreenModel::Seams{main_, seams.screenRate, {}, nullptr, clipboardPreferences},
                                                  stream_.get());
    // The screen model resets pairing through the window and not through the client's flows
    // directly, so that linkProblem_ is cleared in the same step.
    screen_->setPairingResets([this] { cancelPairing(); }, [this] { clearPairing(); });
    screen_->setMacMenus(macMenus_.get());
    settingsPanel_ = makeSettingsPanel(settingsFile, seams.screenRate);
    settingsPanel_->setFiles(files_.get());
    markup_ = std::make_unique<MarkupModel>(portFor(main_, handle), services_,
                                            [stream = stream_.get()] { return stream->snapshot(); });
    screen_->setMarkup(markup_.get());
    // While the person annotates only releases reach the Mac.
    client_->setAnnotationGate([host = std::weak_ptr<HostState>(services_->host)] {
        auto alive = host.lock();
        return alive && alive->values().annotating;
    });
    connect(client_.get(), &StreamClient::stateChanged, markup_.get(), &MarkupModel::refresh);
    mirror_ = std::make_unique<MirrorReceiverModel>(MirrorReceiverModel::desktop());

    PairingWindow pairing;
    // The window plays both parts for the pairing flows, host and store, through the methods
    // grouped further down under what the flows ask of the window.
    pairing.host = this;
    pairing.store = this;
    pairing.worker = seams.worker;
    pairing.deviceName = seams.deviceName;
    client_->setPairingWindow(std::move(pairing));

    // Both copies start from the client's line. clientStatus_ remembers what the client last said
    // and status_ what is shown, which lets clientChanged tell a new client line from an old one.
    clientStatus_ = client_->status().toStdString();
    status_ = clientStatus_;
    connect(client_.get(), &StreamClient::stateChanged, this, &WindowSession::clientChanged);
    connect(client_.get(), &StreamClient::stateChanged, clipboard_.get(), &ClipboardSharing::sessionChanged);
    connect(client_.get(), &StreamClient::stateChanged, clipboard_.get(), &ClipboardSharing::changed);
    thisDevice_ = std::make_unique<ThisDeviceModel>(thisDevicePort(*client_), clipboardPreferences, clipboard_.get());
    connect(client_.get(), &StreamClient::stateChanged, thisDevice_.get(), &ThisDeviceModel::sessionChanged);
    connect(&store_, &SavedMacStore::savedMacsChanged, this, &WindowSession::savedMacsChanged);
    connect(&store_, &SavedMacStore::deviceGroupsChanged, this, [this] {
        forgetRowCache();
        emit changed();
    });
    // The saved Macs' rows come from the store, so they are there on the connect screen's first
    // frame; what browsing learns fills them in later.
    discovery_->recomputeMacs();
}

// Takes the window apart in a fixed order. The client's signals to this object are cut first, so
// that nothing emitted during the teardown reaches a window already half gone. Pairing is
// cancelled while the client still exists, since flows() goes through it, and the service
// callbacks are emptied before the models they touch are reset.
WindowSession::~WindowSession() {
    QObject::disconnect(client_.get(), nullptr, this, nullptr);
    mirror_.reset();
    flows().cancelPairing();
    services_->files->changed = [] {};
    services_->sound->changed = [] {};
    services_->recording->changed = [] {};
    services_->host->changed = [] {};
    services_->settings->changed = [] {};
    settingsPanel_.reset();
    markup_.reset();
    // The file panel lets go of its channel, the client of the video sink and the stream of the
    // recorder while both sides of each link still exist.
    files_->setChannel(nullptr);
    client_->setVideoSink(nullptr);
    stream_->setMovie(nullptr);
    screen_.reset();
    thisDevice_.reset();
    // The screen and device models were built over a reference to the client, so they are gone
    // before it.
    client_.reset();
    macMenus_.reset();
    // Goes after thisDevice_, which was given a raw pointer to it.
    clipboard_.reset();
}

PairingFlows& WindowSession::flows() const { return client_->pairing(); }

// --- Published state.

QString WindowSession::content() const {
    const auto& channel = services_->files->channel();
    // Without a channel both file flags are false and the connection alone decides: connected and
    // view-only gives "viewOnly", connected alone gives "stream", and neither gives "connect".
    const ContentChoice::State state{bool(channel), channel && channel->state().filesOnly, client_->connected(),
                                     client_->viewOnly()};
    return QString::fromUtf8(ContentChoice::name(ContentChoice::choose(state)).data());
}

bool WindowSession::connected() const { return client_->connected(); }
bool WindowSession::viewOnly() const { return client_->viewOnly(); }
void WindowSession::setViewOnly(bool on) { client_->setViewOnly(on); }
QString WindowSession::macNameText() const { return client_->shownMacName(); }
bool WindowSession::showsConnectionStats() const { return client_->showsConnectionStats(); }
void WindowSession::setShowsConnectionStats(bool on) { client_->setShowsConnectionStats(on); }
bool WindowSession::actualPixels() const { return client_->actualPixels(); }
void WindowSession::setActualPixels(bool on) { client_->setActualPixels(on); }
QObject* WindowSession::screenModel() const { return screen_.get(); }
QObject* WindowSession::clipboardObject() const { return clipboard_.get(); }
QObject* WindowSession::thisDeviceObject() const { return thisDevice_.get(); }
QObject* WindowSession::streamObject() const { return stream_.get(); }
QObject* WindowSession::filePanel() const { return files_.get(); }
QObject* WindowSession::macMenus() const { return macMenus_.get(); }
QObject* WindowSession::settingsPanel() const { return settingsPanel_.get(); }
QObject* WindowSession::markupObject() const { return markup_.get(); }
QObject* WindowSession::mirrorObject() const { return mirror_.get(); }

void WindowSession::setMirrorShown(bool shown) {
    if (shown == mirrorShown_) return;
    mirrorShown_ = shown;
    // The hosts are refreshed on showing alone; hiding just drops the flag. A repeated value has
    // already returned above, so it neither refreshes nor emits.
    if (shown) mirror_->refreshHosts();
    emit changed();
}
QObject* WindowSession::recordingBar() const { return recordingBar_.get(); }
const PairingPhase& WindowSession::pairing() const { return flows().pairing(); }

QString WindowSession::pairingKind() const {
    // A link problem outranks the flows' phase here, in pairingText and in problemGroup alike, so
    // the three describe the same problem. Code that starts a new attempt has to clear it, or the
    // attempt's progress stays hidden behind "failed".
    if (linkProblem_) return "failed";
    const auto& phase = flows().pairing();
    if (phase.isWorking()) return "working";
    if (phase.isFailed()) return "failed";
    if (phase.isPaired()) return "paired";
    return "idle";
}

QString WindowSession::pairingText() const {
    if (linkProblem_) return QString::fromStdString(linkProblem_->message());
    const auto& phase = flows().pairing();
    if (const auto* working = std::get_if<PairingPhase::Working>(&phase.value)) return QString::fromStdString(working->line);
    if (const auto* problem = phase.problem()) return QString::fromStdString(problem->message());
    if (const auto* paired = std::get_if<PairingPhase::Paired>(&phase.value)) return QString::fromStdString(paired->name);
    return {};
}

QString WindowSession::problemGroup() const {
    const auto* problem = linkProblem_ ? &*linkProblem_ : flows().pairing().problem();
    if (!problem) return {};
    return QString::fromUtf8(ProblemPlace::groupName(ProblemPlace::group(problem->kind)).data());
}

QString WindowSession::overlayAskLine() const {
    const auto& line = flows().overlayAskLine();
    return line ? QString::fromStdString(*line) : QString();
}

QString WindowSession::homeAskName() const {
    const auto& ask = flows().homeAsk();
    return ask ? QString::fromStdString(ask->name) : QString();
}

bool WindowSession::homeAskShown() const {
    const auto& ask = flows().homeAsk();
    // An ask exists before it reaches the shown phase, so homeAskName can already give a name
    // while this is still false.
    return ask && ask->phase == HomeAsk::Phase::shown;
}

QString WindowSession::pendingLinkName() const {
    return pendingLink_ ? QString::fromStdString(pendingLink_->name) : QString();
}

QString WindowSession::pendingLinkAddress() const {
    if (!pendingLink_ || pendingLink_->addresses.empty()) return {};
    return QString::fromStdString(pendingLink_->addresses.front().text());
}

QVariantList WindowSession::macRows() const {
    // Worked out on the first read after forgetRowCache and then served as it is, including the
    // place of each away row. Whatever changes the rows, the saved Macs or the groups has to drop
    // the cache before it emits changed().
    if (!rowCache_) rowCache_ = rowMaps(discovery_->macs());
    return *rowCache_;
}

void WindowSession::forgetRowCache() {
    rowCache_.reset();
    visibleCache_.clear();
}

QVariantList WindowSession::rowMaps(const std::vector<FoundMac>& rows) const {
    // The saved records and their shown names worked out once for all rows.
    const auto& list = store_.savedMacs();
    // The map points into the store's list, so it must not outlive this call. For a repeated macID
    // emplace keeps the first record.
    std::map<std::string, const SavedMac*> savedByID;
    for (const auto& mac : list) savedByID.emplace(mac.macID, &mac);
    const auto names = SavedMacs::displayNames(list);
    QVariantList out;
    std::optional<std::vector<RemoteDialPolicy::IPv4Network>> own; // read once, when an away row needs it
    for (const auto& row : rows) {
        const auto found = row.macID ? savedByID.find(*row.macID) : savedByID.end();
        // Null for a row without a macID and for one whose Mac is not in the store. Such a row
        // keeps its own name, has an empty place and never asks for pairing.
        const SavedMac* saved = found == savedByID.end() ? nullptr : found->second;
        const auto name = saved ? names.find(*row.macID) : names.end();
        QString place; // where an away row's Mac stands: on this computer or on this device's network
        if (saved && row.route == FoundMac::Route::remote) {
            if (!own) own = MacRows::localIPv4Networks(net::addressSnapshot());
            place = QString::fromUtf8(SavedMacDial::placeName(SavedMacDial::place(*saved, *own)));
        }
        // A saved Mac goes by its display name, with "Mac" as the last resort when none was worked
        // out. A revoked record or one marked with a new key sets needsPairing; dialShortcut
        // refuses to dial on the same two marks.
        out.push_back(QVariantMap{
            {"id", QString::fromStdString(row.id())},
            {"name", QString::fromStdString(saved ? (name == names.end() ? std::string("Mac") : name->second) : row.name)},
            {"route", routeWord(row.route)},
            {"place", place},
            {"macID", row.macID ? QString::fromStdString(*row.macID) : QString()},
            {"saved", saved != nullptr},
            {"needsPairing", saved && (saved->revoked.value_or(false) || saved->newKey.value_or(false))},
        });
    }
    return out;
}

QString WindowSession::shortcutMessage() const {
    return prompt_ ? QString::fromStdString(prompt_->message) : QString();
}

// A prompt without a macID is just a message: dialShortcut then closes it and dials nothing.
bool WindowSession::shortcutDials() const { return prompt_ && prompt_->macID; }

QString WindowSession::shownName(const QString& macID) const {
    return QString::fromStdString(commands_.displayName(macID.toStdString()));
}

// --- Opened links and files.

void WindowSession::handleOpenURL(const QUrl& url) {
    // A viewing link opens the screen-mirror viewer and watches the broadcast it names.
    if (const auto code = MirrorLink::viewingCode(url.toString(QUrl::FullyEncoded).toStdString())) {
        setMirrorShown(true);
        mirror_->watch(QString::fromStdString(*code));
        return;
    }
    // This branch stores the outcome and waits for the person: a prompt stays in prompt_ until it
    // is closed or dialled, a link in pendingLink_ until it is confirmed or refused. A newer link
    // takes the place of one still waiting.
    const auto opened = commands_.open(url);
    if (const auto* prompt = std::get_if<ToviShortcutPrompt>(&opened)) {
        prompt_ = *prompt;
    } else if (const auto* link = std::get_if<PairLink>(&opened)) {
        pendingLink_ = *link;
        screen_->setLinkPending(true); // over a running stream it opens the pairing overlay
    } else if (std::holds_alternative<PairLink::Failure>(opened)) {
        // Over a running stream the pairing overlay opens to say so (opening it clears the old
        // problem, so the link's comes after).
        if (screen_->screenShown()) screen_->openPairingOverlay();
        linkProblem_ = PairingProblem::of(PairingProblem::Kind::notALink);
    }
    emit changed();
}

void WindowSession::closeShortcutPrompt() {
    prompt_.reset();
    emit changed();
}

void WindowSession::dialShortcut() {
    // The prompt is emptied before changed() is emitted, so the views see it closed even when a
    // check below stops the dial. The record is looked up afresh, because the Mac may have been
    // forgotten, revoked or marked with a new key while the prompt was open.
    const auto prompt = std::exchange(prompt_, std::nullopt);
    emit changed();
    if (!prompt || !prompt->macID || client_->connected()) return;
    const auto saved = commands_.savedMac(*prompt->macID);
    if (!saved || saved->revoked.value_or(false) || saved->newKey.value_or(false)) return;
    client_->dropReconnect();
    dialSaved(*prompt->macID, DialReason::connectRemotely);
}

// --- Start steps.

void WindowSession::appear() {
    // The reporter is given the client before the start steps run, so it is attached by the time
    // they can start a connection.
    stats_->attach(*client_);
    WindowStart::appear(*this);
}

void WindowSession::applicationStateChanged(bool foreground) {
    client_->applicationStateChanged(foreground);
    // Only leaving the foreground concerns the file panel; the client and the discovery hear of
    // both directions.
    if (!foreground) files_->background();
    discovery_->setForeground(foreground);
}

void WindowSession::reconnectIfListed() { client_->reconnectIfListed(); }
void WindowSession::moveToNetworkIfListed() { client_->pathFollower().moveToNetworkIfListed(); }
void WindowSession::followBestPath() { client_->pathFollower().followBestPath(); }
void WindowSession::moveHomeIfListed() { client_->pathFollower().moveHomeIfListed(); }

// Called early in the constructor, when client_ does not exist yet. The hooks capture the window
// and look at its members when they are called, so making them is harmless but running one that
// reads the client is not. The constructor's own first recompute comes last for that reason.
WindowDiscovery::Hooks WindowSession::discoveryHooks() {
    WindowDiscovery::Hooks hooks;
    hooks.savedMacs = [this] { return store_.savedMacs(); };
    hooks.storeSavedMacs = [this](std::vector<SavedMac> marked) {
        store_.updateSavedMacs([&marked](const std::vector<SavedMac>&) { return std::optional(marked); });
    };
    hooks.connected = [this] { return client_->connected(); };
    hooks.remembered = [this] {
        const auto& names = store_.directWirelessMacs();
        return std::set<std::string>(names.begin(), names.end());
    };
    hooks.status = [this] { return status_; };
    hooks.setStatus = [this](const std::string& line) { setStatus(line); };
    hooks.rowsChanged = [this] { rowsChanged(); };
    hooks.flagsChanged = [this] { emit changed(); };
    hooks.sessionSteps = [this] {
        reconnectIfListed();
        moveToNetworkIfListed();
        followBestPath();
        moveHomeIfListed();
    };
    return hooks;
}

// Each settings report says whether a Mac reached by its Bonjour name allows direct wireless; the
// list of those decides whether the nearby search starts by itself.
void WindowSession::rememberDirectWireless() {
    const auto& state = client_->hostSettings();
    const auto* session = client_->session() ? &*client_->session() : nullptr;
    // The list is kept by Bonjour name, so a session without one has nothing to record. Without
    // settings, or without a current link, there is no answer to credit to this Mac.
    if (!state || !session || !session->bonjourName || !client_->link().current()) return;
    const auto next = DiscoveryPolicy::remember(store_.directWirelessMacs(), *session->bonjourName,
                                                state->settings.directWireless);
    // The discovery rules run again only when the store answers true, since they read this list
    // through the remembered hook.
    if (store_.setDirectWirelessMacs(next)) discovery_->updateDiscovery();
}

void WindowSession::rowsChanged() {
    // The cache goes first, or views answering changed() would be handed the old rows. The client
    // has the new rows by then too.
    forgetRowCache();
    client_->setMacs(discovery_->macs());
    emit changed();
}

void WindowSession::startRemote() { client_->startRemote(); }

void WindowSession::startPathMonitor() { client_->startPathMonitor(net::makeNetlinkPathMonitor()); }

// --- Commands.

void WindowSession::connectRow(const QString& rowID) {
    const auto* found = this->row(rowID);
    // A row can vanish between its drawing and the tap; its ID then finds nothing and the tap is
    // ignored, leaving a kept re-dial as it was.
    if (!found) return;
    const auto row = std::make_optional(*found); // the rows may be rebuilt while it dials
    // The person's choice first: no kept re-dial of an earlier Mac, no open ask.
    client_->dropReconnect();
    flows().cancelHomeAsk(true);
    // A Mac at home that wants pairing is asked to show a code; every other row is dialled.
    if (row->route != FoundMac::Route::remote) {
        // A row without a macID can still name a saved Mac through savedByName, which then serves
        // as the ID for the plan. If the plan is not an Ask, control falls through to connectTo
        // below.
        const auto plan = HomeDialing::plan(*row, row->macID ? row->macID : row->savedByName, true, store_.savedMacs());
        if (const auto* ask = std::get_if<HomeDialing::Ask>(&plan)) {
            // With no endpoint there is nowhere to send the ask, so the tap ends here, with the
            // earlier re-dial and ask already dropped.
            if (!ask->endpoint) return;
            HomeAsk home;
            home.target = {*ask->endpoint, ask->fallback, ask->peerToPeer, ask->rowID, ask->label};
            home.name = ask->name;
            home.cableRow = ask->cableRow;
            home.savedID = ask->savedID;
            home.tagNamed = ask->tagNamed;
            home.replaces = ask->replaces;
            flows().startAsk(std::move(home), false);
            return;
        }
    }
    // An away row the client leaves to the away dial.
    client_->connectTo(*row);
    // An away row is dialled by the Mac's ID, because dialSaved works from the saved record. An
    // away row without a macID goes no further than connectTo.
    if (row->route == FoundMac::Route::remote && row->macID) dialSaved(*row->macID, DialReason::tap);
}

void WindowSession::confirmPendingLink() {
    // The link is taken out first, so a second confirm finds none and starts no second pairing.
    // The pending mark and the old link problem are cleared before the flows begin.
    const auto link = std::exchange(pendingLink_, std::nullopt);
    linkProblem_.reset();
    screen_->setLinkPending(false);
    emit changed();
    if (link) flows().pairLinkAtHome(*link, client_->connected(), false);
}

void WindowSession::refusePendingLink() {
    pendingLink_.reset();
    screen_->setLinkPending(false);
    emit changed();
}

void WindowSession::pairTyped(const QString& code, const QString& address) {
    // Cleared before the flows start, because a leftover link problem would cover the new
    // attempt's phase in pairingKind.
    linkProblem_.reset();
    flows().pairTyped(code.toStdString(), address.toStdString(), client_->connected());
    emit changed();
}

void WindowSession::cancelHomeAsk() {
    flows().cancelHomeAsk(true);
    emit changed();
}

void WindowSession::pairHome(const QString& code) {
    linkProblem_.reset();
    flows().pairHome(code.toStdString());
    emit changed();
}

void WindowSession::cancelPairing() {
    linkProblem_.reset();
    flows().cancelPairing();
    emit changed();
}

bool WindowSession::askOverStream(const QString& mac) {
    // False means that nothing was asked: a link still waiting for the person's answer comes
    // first, and without a session there is no stream to ask over.
    if (pendingLink_ || !client_->connected()) return false;
    // With a pairing target the flows do the asking. Without one an empty pairingWanted message
    // goes to the Mac and the flows are not involved; both ways count as asked.
    if (const auto target = client_->sessionPairingTarget()) {
        flows().askOverStream(*target, mac.toStdString(), false);
    } else {
        client_->send(StreamMessageKind::pairingWanted, {});
    }
    return true;
}

void WindowSession::pairOverlayTyped(const QString& code, const QString& mac) {
    // A pairing under way is left to finish; a code typed meanwhile is dropped and the shown
    // problem stays as it is.
    if (flows().pairing().isWorking()) return;
    linkProblem_.reset();
    flows().pairOverlayTyped(code.toStdString(), mac.toStdString());
    emit changed();
}

void WindowSession::endOverlayAsk(bool withdraw) { flows().endOverlayAsk(withdraw); }

void WindowSession::clearPairing() {
    linkProblem_.reset();
    flows().pairingIdle();
    emit changed();
}

void WindowSession::disconnect() { client_->disconnectFromMac(); }

// --- What the pairing flows ask of the window.

void WindowSession::setStatus(const std::string& line) {
    if (status_ == line) return;
    // Writes the shown line and leaves clientStatus_ alone, so the text lasts until the client's
    // own status changes or another line is set.
    status_ = line;
    emit changed();
}

std::optional<SignedMacInfo::Verified> WindowSession::verifiedMacInfo() const {
    const auto& values = services_->host->values();
    if (!values.macInfo || !values.macInfoKey) return std::nullopt;
    auto verified = values.macInfo->verified();
    // The info counts only if it verifies and its fingerprint equals the key held beside it. Info
    // that verifies under a different key gives nullopt, just as missing info or a missing key
    // does.
    if (!verified || verified->fingerprint != *values.macInfoKey) return std::nullopt;
    return verified;
}

// A saved Mac away from home: the session's away dial races its announced and typed addresses. A
// Mac on this computer is dialled at its place, pinned to its saved key.
void WindowSession::dialSaved(const std::string& macID, DialReason why) {
    const auto saved = commands_.savedMac(macID);
    // An unknown ID and a Mac elsewhere both go to the client's own dial; what follows is for a
    // saved Mac whose first place is a loopback address.
    if (!saved || !SavedMacDial::onThisComputer(*saved)) return client_->dialSaved(macID, why);
    const auto pin = saved->fingerprintData();
    const auto places = SavedMacDial::places(*saved);
    // Without a key from the record there is nothing to pin to, so nothing is dialled. places has
    // at least one entry here, because onThisComputer is false for an empty list, and that makes
    // front() below valid.
    if (!pin || client_->connected()) return;
    const auto name = commands_.displayName(macID);
    setStatus("Connecting to " + name + "\u2026"); // on this computer: not away from home
    // At most two places are used: of three, the first is dialled, the second is the fallback and
    // the third is left out.
    const std::optional<DialEndpoint> fallback = places.size() > 1 ? std::optional(places[1]) : std::nullopt;
    client_->connect(places.front(), name, false, macID, fallback, DiscoveryPolicy::HomeTrust::saved(*pin),
                     HomeRow{"remote:" + macID, false, {}, true}, std::nullopt, why);
    // An automatic dial is worded once connect has returned, because a status the client publishes
    // on the way may have replaced the earlier line through clientChanged.
    if (why == DialReason::automatic) setStatus("Reconnecting to " + name + "\u2026");
}

void WindowSession::markNewKey(const std::string& macID) { commands_.markNewKey(macID); }

void WindowSession::record(const SavedMac& mac, const std::optional<std::string>& replaces) {
    // Adding and replacing share one store update, so the store is handed one finished list. The
    // new record goes in first, and replacingNewKey then works on a list that already holds it.
    store_.updateSavedMacs([&](const std::vector<SavedMac>& list) -> std::optional<std::vector<SavedMac>> {
        auto out = SavedMacs::adding(mac, list);
        if (replaces) out = SavedMacs::replacingNewKey(*replaces, mac.macID, out);
        return out;
    });
}

std::string WindowSession::displayName(const std::string& macID) const { return commands_.displayName(macID); }

std::optional<std::string> WindowSession::listedName(const std::string& macID) const {
    // Searches the current rows and not the store, so a saved Mac without a row gives nullopt. The
    // first row with the ID wins, and a row without a macID never matches.
    for (const auto& row : discovery_->macs()) {
        if (row.macID == macID) return row.name;
    }
    return std::nullopt;
}

void WindowSession::forgetSession(const std::string& macID) { client_->forgetMac(macID); }

// --- Following the client and the store.

void WindowSession::clientChanged() {
    const auto status = client_->status().toStdString();
    // Compared with the client's last line and not with the shown one, so that a state change with
    // an unchanged status does not wipe a line put up by setStatus. If the client said A and
    // discovery then set B, another change with A keeps B, while a change to C shows C.
    if (status != clientStatus_) {
        clientStatus_ = status;
        status_ = status;
    }
    // A phase other than idle makes the link problem stale, and left in place it would hide that
    // phase from the views.
    if (!flows().pairing().isIdle()) linkProblem_.reset();
    // A session that came up after a pairing ends that pairing's phase; a pairing made over the
    // running stream is the overlay's to close.
    const bool cameUp = client_->connected() && !wasConnected_;
    // Stored on every call, so cameUp is true once for a connection and can be true again only
    // after a call that found the client unconnected.
    wasConnected_ = client_->connected();
    if (cameUp && flows().pairing().isPaired()) flows().pairingIdle();
    emit changed();
}

void WindowSession::fileChannelChanged() {
    // The panel is given the channel, or null when there is none, before changed() makes the views
    // read content() again.
    files_->setChannel(services_->files->channel());
    emit changed();
}

void WindowSession::savedMacsChanged() {
    forgetRowCache();
    client_->setSavedMacs(store_.savedMacs());
    // Rebuilding the rows announces them only if they differ. A new display name or a revoked mark
    // may leave them equal and still alter what macRows returns, which is why the cache is dropped
    // above and changed() is emitted in either case.
    recomputeMacs();
    emit changed();
}

} // namespace tovi
