/*
 * Builds the session core and the parts around it, then holds the published state that the screens
 * bind to. The constructor fills gaps in the environment, puts the pointer and path features in
 * place and gives the dispatcher a way to run work on the main thread. After that, the switches
 * publish their new value and the senders pass messages to the core's sender. Queued work holds
 * the core weakly, and work posted to the main thread also checks the client pointer, which the
 * destructor clears first. The colour switches only ask the host and leave the mode flags in
 * state_ alone.
 */
#include "session/StreamClient.h"
#include "session/StreamClientPairing.h"

#include <cmath>
#include <cstdio>

#include <QGuiApplication>
#include <QSettings>

#include "connect/AwayDial.h"
#include "session/HomeConnector.h"
#include "session/LiveState.h"
#include "session/MacPointerReceiver.h"
#include "session/PathFollower.h"
#include "session/PathMover.h"
#include "qtsupport/QtMainScheduler.h"
#include "session/SessionCore.h"
#include "session/StreamClientPublish.h"

namespace tovi {

namespace {

double wallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
// Steady clock, so intervals measured with it do not jump when the system time is set; its values
// have no relation to those of wallNow.
double mediaNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

SessionEnvironment SessionEnvironment::desktop() {
    SessionEnvironment environment;
    environment.main = std::make_shared<QtMainScheduler>();
    environment.network = std::make_shared<ThreadScheduler>("orrel.net");
    environment.pictures = std::make_shared<ThreadScheduler>("tovi.pictures");
    environment.connections = std::make_shared<NetConnectionFactory>();
    // The identity is a shared object that this pointer does not own, hence the deleter that does
    // nothing.
    environment.identity = std::shared_ptr<DeviceIdentity>(&DeviceIdentity::shared(), [](DeviceIdentity*) {});
    return environment;
}

// The later initialisers read env, not the moved-from parameter, so env has to be declared before
// link, sender and video in SessionCore: members are built in declaration order.
SessionCore::SessionCore(SessionEnvironment environment)
    : env(std::move(environment)), link([main = env.main] { return main->now().count(); }),
      sender(link, env.wallClock), video(env.wallClock) {}

StreamClient::StreamClient(SessionEnvironment environment, QObject* parent) : QObject(parent) {
    // The default clocks have to be in place before the core is made, because its constructor
    // already hands wallClock to the sender and the video path.
    if (!environment.wallClock) environment.wallClock = wallNow;
    if (!environment.mediaClock) environment.mediaClock = mediaNow;
    core_ = std::make_shared<SessionCore>(std::move(environment));
    core_->client = this;
    std::weak_ptr<SessionCore> weak = core_;
    // Runs the dispatcher's work on the main thread. The core is looked up twice, once to post and
    // again when the work runs, since the session object may go away in between. Capturing it
    // weakly keeps queued work from prolonging its life.
    auto postMain = [weak](MessageDispatcher::Guard guard, ConnectionRef connection, std::function<void()> work) {
        auto core = weak.lock();
        if (!core) return;
        core->env.main->post([weak, guard, connection = std::move(connection), work = std::move(work)] {
            auto alive = weak.lock();
            if (!alive || !alive->client) return;
            // The connection is compared when the work runs, not when it is posted, so work from a
            // replaced connection is dropped. With no connection on either side, sameConnection
            // drops the work while sameOrNone runs it; any other guard value runs it without a
            // comparison.
            const auto current = alive->link.current();
            if (guard == MessageDispatcher::Guard::sameConnection && (!connection || connection != current)) return;
            if (guard == MessageDispatcher::Guard::sameOrNone && connection != current) return;
            work();
        });
    };
    core_->env.features.pointer = MacPointerReceiver::forSession(core_);
    // The follower receives the path feature the environment came with and then takes over its
    // slot. This has to happen before the dispatcher is given env.features below.
    follower_ = std::make_shared<PathFollower>(core_, core_->env.features.path);
    core_->env.features.path = follower_;
    auto main = core_->env.main;
    core_->dispatcher = std::make_unique<MessageDispatcher>(
        core_->link, core_->video, core_->env.features, static_cast<SessionFollowUps&>(*this), std::move(postMain),
        MessageDispatcher::Clocks{core_->env.mediaClock, [main] { return main->now().count(); }}, core_->env.pictures);
    connector_ = std::make_unique<HomeConnector>(*this, core_);
    setUpLive();
    mover_ = std::make_unique<PathMover>(*this, core_);
    setUpAway();

    // Foreground and background follow the application's state, when there is a GUI application:
    // the background is the program hidden or suspended. A window without the focus (inactive)
    // leaves the state as it was: still foreground, or background while the program's windows,
    // which the window scene reports, are all hidden.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationInactive) applicationStateChanged(state == Qt::ApplicationActive);
        });

    // Preferences: the stored Booleans, with auto-mute on when nothing is stored.
    const auto settings = core_->env.settingsFile.empty()
                              ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "velnor", "tovi")
                              : std::make_unique<QSettings>(QString::fromStdString(core_->env.settingsFile),
                                                            QSettings::IniFormat);
    // Written straight into state_ without publish, as no outside listener can be connected while
    // the constructor runs. The keys have to match those the setters store under, or a choice
    // would be lost at the next start.
    state_.showsShortcutBar = settings->value("VelnorTovi.showShortcutBar", false).toBool();
    state_.relativePictureInput = settings->value("VelnorTovi.relativePictureInput", false).toBool();
    state_.showsPictureMouseButtons = settings->value("VelnorTovi.pictureMouseButtons", false).toBool();
    state_.showsConnectionStats = settings->value("VelnorTovi.showConnectionStats", false).toBool();
    state_.autoMuteHostWhenListening = settings->value("VelnorTovi.autoMuteHostWhenListening", true).toBool();
}

StreamClient::~StreamClient() {
    // Nothing is sent to the Mac; late steps of either thread find the object gone.
    core_->client = nullptr;
    away_.reset();
    // follower_ is shared, so releasing this object's reference need not destroy it; its monitor
    // is therefore stopped explicitly.
    follower_->stopMonitor();
}

SessionLink& StreamClient::link() { return core_->link; }
PathMover& StreamClient::mover() { return *mover_; }
PathFollower& StreamClient::pathFollower() { return *follower_; }
void StreamClient::startPathMonitor(std::unique_ptr<net::PathMonitor> monitor) {
    follower_->startMonitor(std::move(monitor));
}

PairingFlows& StreamClient::pairing() {
    // Built on first use, with an empty window when setPairingWindow has not been called.
    if (!pairing_) pairing_ = std::make_unique<StreamClientPairing>(*this, PairingWindow{});
    return pairing_->flows();
}

std::optional<PairingTarget> StreamClient::sessionPairingTarget() {
    // Called for its side effect: it makes sure pairing_ exists before the next line uses it.
    pairing();
    return pairing_->sessionPairingTarget();
}

void StreamClient::setPairingWindow(PairingWindow window) {
    // Replaces the whole pairing object, so any flow begun on an earlier one does not carry over.
    pairing_ = std::make_unique<StreamClientPairing>(*this, std::move(window));
}

void StreamClient::publishStatus(std::string text) { publish(state_.status, std::move(text), "status"); }

// --- Published values for QML.

QString StreamClient::routeName() const {
    if (!state_.route) return {};
    switch (*state_.route) {
    case DiscoveryPolicy::Method::wired: return "wired";
    case DiscoveryPolicy::Method::wifi: return "wifi";
    case DiscoveryPolicy::Method::direct: return "direct";
    }
    // Reached only by a value outside the listed methods; it yields an empty name, the same as
    // having no route.
    return {};
}
QVariant StreamClient::hostVersion() const { return publishing::optionalVariant(state_.hostVersion); }
QVariant StreamClient::hostProtocol() const { return publishing::optionalVariant(state_.hostProtocol); }
QVariant StreamClient::hostGestures() const { return publishing::optionalVariant(state_.hostGestures); }
QVariant StreamClient::hostClipboard() const { return publishing::optionalVariant(state_.hostClipboard); }
QVariant StreamClient::desktopDisplayID() const { return publishing::optionalVariant(state_.desktopDisplay); }
QString StreamClient::activeName() const { return publishing::variantOf(state_.active).toString(); }
QVariantList StreamClient::windowIDs() const { return publishing::variantOf(state_.windows).toList(); }
QVariantList StreamClient::displayList() const {
    QVariantList list;
    for (const auto& display : state_.displays)
        list.append(QVariantMap{{"id", static_cast<qlonglong>(display.id)}, {"name", QString::fromStdString(display.name)}});
    return list;
}

// --- Switches.

void StreamClient::setViewOnly(bool on) {
    // The sender's gate changes before the value is published, so code that reacts to the change
    // already finds the gate in its new state.
    core_->sender.gates().viewOnly = on;
    publish(state_.viewOnly, on, "viewOnly");
    core_->env.features.host->viewOnly(on);
}

void StreamClient::setActualPixels(bool on) {
    publish(state_.actualPixels, on, "actualPixels");
    // Actual pixels and a zoom above 1 exclude each other. Turning this on at zoom 2.5 sets the
    // zoom back to 1, and since 1 is not above 1, setCanvasZoom leaves actualPixels on.
    if (on && state_.canvasZoom != 1) setCanvasZoom(1);
}

void StreamClient::setCanvasZoom(double zoom) {
    // A zoom that is not a number becomes 1, so the clamp never stores it again and again.
    const double clamped = std::isnan(zoom) ? 1.0 : std::clamp(zoom, 1.0, 4.0);
    // The zoom is held between 1 and 4: 0.5 is stored as 1 and 9 as 4. A result above 1 then
    // switches actual pixels off.
    publish(state_.canvasZoom, clamped, "canvasZoom");
    if (state_.canvasZoom > 1 && state_.actualPixels) publish(state_.actualPixels, false, "actualPixels");
}

namespace {
void store(const std::string& file, const char* key, bool value) {
    // Picks the file by the same rule as the constructor, so both work on the same settings. The
    // QSettings object lives for this one write, and its destructor flushes the value to the file.
    auto settings = file.empty() ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "velnor", "tovi")
                                 : std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
    settings->setValue(key, value);
}
} // namespace

void StreamClient::setShowsShortcutBar(bool on) {
    // An unchanged value returns before publishing, which also spares a write to the settings
    // file.
    if (on == state_.showsShortcutBar) return;
    publish(state_.showsShortcutBar, on, "showsShortcutBar");
    store(core_->env.settingsFile, "VelnorTovi.showShortcutBar", on);
}
void StreamClient::setShowsConnectionStats(bool on) {
    if (on == state_.showsConnectionStats) return;
    publish(state_.showsConnectionStats, on, "showsConnectionStats");
    store(core_->env.settingsFile, "VelnorTovi.showConnectionStats", on);
}
void StreamClient::setAutoMuteHostWhenListening(bool on) {
    if (on == state_.autoMuteHostWhenListening) return;
    publish(state_.autoMuteHostWhenListening, on, "autoMuteHostWhenListening");
    store(core_->env.settingsFile, "VelnorTovi.autoMuteHostWhenListening", on);
}

void StreamClient::applicationStateChanged(bool foreground) {
    // Going to the background only marks the client; coming back reruns the discovery steps.
    const bool wasBackground = !appInForeground_;
    // The old state is read before this line overwrites it, so a second report of the foreground
    // in a row does not run the steps below again.
    appInForeground_ = foreground;
    if (foreground && wasBackground) {
        // Time spent in the background was no silence of the Mac's: the keep-alive clock starts over.
        resetLiveness();
        if (reconnect_) {
            // The dial count and last dial time are cleared before reconnectIfListed runs, so
            // attempts made before the pause do not count against the new one.
            reconnect_->rowDials = 0;
            reconnect_->lastRowDialAt.reset();
        }
        auto& path = *core_->env.features.path;
        path.updateDiscovery();
        reconnectIfListed();
        path.moveToNetworkIfListed();
        path.followBestPath();
        path.moveHomeIfListed();
    }
}

// --- Sending.

void StreamClient::send(StreamMessageKind kind, Bytes payload) { core_->sender.send(kind, std::move(payload)); }
void StreamClient::sendMessage(StreamMessageKind kind, Bytes message) {
    core_->sender.sendMessage(kind, std::move(message));
}
double StreamClient::wallClock() const { return core_->env.wallClock(); }
void StreamClient::sendEncoded(StreamMessageKind kind, Bytes encoded) {
    core_->sender.sendEncoded(kind, std::move(encoded));
}
void StreamClient::sendViewport(const Viewport& viewport) {
    // Kept before sending and whatever becomes of the message, so it is the last viewport
    // requested, not proof that the host received it.
    lastViewport_ = viewport;
    sendRecord(StreamMessageKind::viewport, viewport);
}

// --- Colour modes and the view.

void StreamClient::setFullColor(bool on) {
    if (!state_.supportsFullColor) return;
    // An earlier colour error is cleared with each new request. An unsupported mode has already
    // returned above and leaves the error standing.
    publish(state_.colorError, std::optional<std::string>{}, "colorError");
    if (on) {
        // Turning full colour on sends these two empty messages ahead of the state byte; turning
        // it off sends the byte 0 alone.
        send(StreamMessageKind::toviColorDelta, {});
        send(StreamMessageKind::toviColorReceipt, {});
    }
    send(StreamMessageKind::toviColorState, {static_cast<std::uint8_t>(on ? 1 : 0)});
}

void StreamClient::setHDR(bool on) {
    if (!state_.supportsHDR) return;
    publish(state_.colorError, std::optional<std::string>{}, "colorError");
    send(StreamMessageKind::toviHDRState, {static_cast<std::uint8_t>(on ? 1 : 0)});
}

void StreamClient::setMotionColor(bool on) {
    if (!state_.supportsMotionColor) return;
    publish(state_.colorError, std::optional<std::string>{}, "colorError");
    send(StreamMessageKind::toviMotionColor, {static_cast<std::uint8_t>(on ? 1 : 0)});
}

void StreamClient::setVideoSink(std::shared_ptr<VideoSink> sink) {
    if (sink) {
        // The sink asks (on the network queue) for a key frame after it dropped pictures.
        std::weak_ptr<SessionCore> weak = core_;
        // The core's video path is given this sink, so a strong reference to the core in the
        // callback could keep both alive in a cycle.
        sink->setKeyframeRequest([weak] {
            if (auto core = weak.lock()) core->sender.send(StreamMessageKind::toviKeyframe, {});
        });
    }
    // The sink is installed before the replay is queued, because the queued step checks that it is
    // still the current one. Passing null removes the sink and queues nothing.
    core_->video.setSink(sink);
    if (!sink) return;
    std::weak_ptr<SessionCore> weak = core_;
    core_->env.network->post([weak, sink] {
        auto core = weak.lock();
        // If another sink was installed before this ran, the replay is skipped here; the newer
        // sink has queued its own.
        if (core && core->video.sink() == sink) core->video.replay();
    });
}

void StreamClient::videoSizeChanged(QSize size) { publish(state_.videoSize, size, "videoSize"); }

void StreamClient::colorFailed() {
    // Motion colour is given up first: with both modes on, one failure asks to end motion colour
    // only, and full colour is left for a later failure. With neither on, the report is ignored.
    if (state_.motionColor) setMotionColor(false);
    else if (state_.fullColor) setFullColor(false);
    else return;
    // Published after the switch-off request, because setMotionColor and setFullColor clear
    // colorError and would wipe the message if it came first.
    publish(state_.colorError, std::optional<std::string>("此裝置無法顯示 4:4:4，已切回 HEVC。"), "colorError");
}

} // namespace tovi
