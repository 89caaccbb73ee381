// The session object's live parts: input pacing, the measured link, the pointer sprite and the
// live share of the tear-down. Main thread.

#include <algorithm>

#include <QSettings>

#include "session/AnnotationGate.h"
#include "session/LiveState.h"
#include "session/SessionCore.h"
#include "session/StreamClient.h"
#include "session/StreamClientPublish.h"
#include "tovi/session/TrackpadGesture.h"

namespace tovi {

using K = StreamMessageKind;

namespace {

// The person's three-finger gesture switch ("VelnorTovi.trackpadGestures", on while unset).
bool gesturesSwitchOn(const std::string& file) {
    const auto settings = file.empty() ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "velnor", "tovi")
                                       : std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
    return settings->value("VelnorTovi.trackpadGestures", true).toBool();
}

} // namespace

// The core's live link is made first because the network jobs in this class reach for it without a
// check. The chain's callbacks hold the core weakly and test client as well, so a late step after
// the session object has gone does nothing.
void StreamClient::setUpLive() {
    core_->live = LiveLink::make(core_);
    live_ = std::make_unique<LiveState>();
    std::weak_ptr<SessionCore> weak = core_;
    // The chain is wanted only while a reconnect is pending and nothing is connected; either
    // change makes this false.
    auto wanted = [weak] {
        auto core = weak.lock();
        return core && core->client && !core->client->state_.connected && core->client->reconnect_.has_value();
    };
    auto step = [weak] {
        auto core = weak.lock();
        if (core && core->client) core->client->reconnectIfListed();
    };
    live_->chain = std::make_unique<ReconnectChain>(*core_->env.main, std::move(wanted), std::move(step));
    // The sprite shows only while a source streams.
    QObject::connect(this, &StreamClient::published, this, [this](const QString& name, const QVariant&) {
        // The value in the signal is ignored, since renderPointer reads the active source from
        // state_ itself.
        if (name == QLatin1String("active")) renderPointer();
    });
}

// --- Input.

void StreamClient::sendInput(const InputEvent& event) {
    if (annotating_() && !AnnotationGate::passes(event)) return;
    live_->lastInputAt = core_->env.main->now().count();
    std::weak_ptr<SessionCore> weak = core_;
    core_->env.network->post([weak, event] {
        if (auto core = weak.lock()) core->live->pacer->input(event);
    });
}

// Returns false when the gesture was not sent: while annotating, without a connection, in
// view-only mode, with the switch off or with no source. A host that reports no gesture level, or
// one below 1, is refused as well.
bool StreamClient::sendGesture(TrackpadGestures::Gesture gesture, int fingers) {
    if (annotating_()) return false;
    if (!state_.connected || !state_.hostGestures || *state_.hostGestures < 1 || state_.viewOnly) return false;
    if (!gesturesSwitchOn(core_->env.settingsFile)) return false;
    if (std::holds_alternative<StreamSource::None>(state_.active.value)) return false;
    // With a single window as the source, the whole screen is selected before the gesture is
    // posted. With the desktop already active this step is skipped and no choice is counted.
    if (state_.active.windowID()) {
        noteAction(); // switching to the whole screen is an action on the sources
        ++choicesSent_;
        sendRecord(K::selectSource, StreamSource::desktop());
    }
    TrackpadGesture record;
    // The gesture's enum number is the index into the name table, so the enum's order and the
    // table's order must stay the same.
    record.gesture = std::string(wireNames(gesture)[static_cast<std::size_t>(gesture)]);
    record.fingers = fingers;
    auto encoded = Wire::encode(record);
    std::weak_ptr<SessionCore> weak = core_;
    core_->env.network->post([weak, encoded = std::move(encoded)]() mutable {
        auto core = weak.lock();
        if (!core) return;
        core->live->pacer->flush(); // motion first
        core->sender.sendEncoded(K::gesture, std::move(encoded));
    });
    return true;
}

// Encoding happens on the main thread and the network job only sends the finished bytes. Nothing
// goes out until pencilSupported has been called for this session.
void StreamClient::sendPencil(const ToviPencilEvent& event) {
    if (!state_.connected || state_.viewOnly || state_.inputPaused || !state_.hostAllowsRemoteInput || !hostPencil_)
        return;
    // While annotating only lifts pass, so no button stays down on the Mac.
    if (annotating_() && event.action != PointerAction::leftUp && event.action != PointerAction::rightUp) return;
    live_->lastInputAt = core_->env.main->now().count();
    auto encoded = Wire::encode(event);
    std::weak_ptr<SessionCore> weak = core_;
    // Never paced, and a waiting move is not flushed first: pencil samples keep their own rhythm.
    core_->env.network->post([weak, at = InputPoint{event.x, event.y}, encoded = std::move(encoded)]() mutable {
        auto core = weak.lock();
        if (!core) return;
        // The feed notes the point before the event is sent. The main thread is asked to redraw
        // only when the feed answers true, which spares a hop for the other samples.
        if (core->live->feed.sent(PointerFeedState::Sent::pointer(at), core->env.mediaClock()))
            SessionCore::onMain(weak, [](StreamClient& client) { client.renderPointer(); });
        core->sender.sendEncoded(K::toviPencil, std::move(encoded));
    });
}

// Holds until liveTornDown clears it, so each new session has to report pencil support again.
void StreamClient::pencilSupported() { hostPencil_ = true; }

// Settles who holds the pointer before the event is sent, so a key row click acts where the sprite
// shows it.
void StreamClient::sendFromKeyRow(const InputEvent& event) {
    auto& presence = live_->presence;
    core_->live->feed.copyInto(presence);
    if (presence.control == PointerPresence::Control::elsewhere) {
        // The Mac's pointer was last moved on the Mac: the device takes it over where it is.
        const bool had = presence.own.has_value();
        // The Mac's position is taken over only when it is known and inside. Otherwise the
        // device's own pointer is cleared, so an outdated position is not shown.
        if (presence.macInside && presence.mac) {
            presence.own = presence.mac;
            presence.origin = PointerPresence::Origin::trackpad;
        } else {
            presence.own.reset();
            presence.origin = PointerPresence::Origin::none;
        }
        // The local cursor setting changes only when the own pointer appears or disappears, not
        // when it merely moves.
        if (had != presence.own.has_value()) setLocalCursor(presence.own.has_value());
        renderPointer();
    }
    sendInput(event);
}

// Input that resumes pays back the move pointerFrameChanged could not send. The exchange stands
// last in the condition, so the debt is cleared only on a real change from paused to running;
// pausing again keeps it.
void StreamClient::setInputPaused(bool paused) {
    const bool was = state_.inputPaused;
    publish(state_.inputPaused, paused, "inputPaused");
    if (!was || paused || !std::exchange(pointerMoveOwed_, false)) return;
    auto& presence = live_->presence;
    core_->live->feed.copyInto(presence);
    // The pointer's present place is sent, not the centre noted during the pause, because it may
    // have moved since.
    if (presence.recentresOnNewFrame(core_->env.main->now().count()) && presence.own)
        sendInput(InputEvent{InputEvent::Pointer{PointerAction::move, presence.own->x, presence.own->y}});
}

std::optional<double> StreamClient::lastInputAt() const { return live_->lastInputAt; }

PointerFeed& StreamClient::pointerFeed() { return core_->live->feed; }

const std::optional<CursorImage>& StreamClient::cursorShape() const { return live_->cursor; }

// The new sink is called at once with the current shape, or with nothing if there is none, so it
// need not wait for the next cursor picture.
void StreamClient::setCursorSink(std::function<void(const std::optional<CursorImage>&)> sink) {
    live_->cursorSink = std::move(sink);
    if (live_->cursorSink) live_->cursorSink(live_->cursor);
}

void StreamClient::cursorPicture(const QImage& image, const CursorShape& shape) {
    live_->cursor = CursorImage{image, QPointF(shape.hotspotX, shape.hotspotY), QSizeF(shape.width, shape.height)};
    if (live_->cursorSink) live_->cursorSink(live_->cursor);
}

// The feed is written from the network queue too. A pencil sample queued just before this call
// would put its old point back after the first reset, so a second reset follows it there, and the
// sprite is drawn again.
void StreamClient::resetPointerFeed() {
    core_->live->feed.reset();
    std::weak_ptr<SessionCore> weak = core_;
    // Once more after any note already queued on the network queue.
    core_->env.network->post([weak] {
        auto core = weak.lock();
        if (!core) return;
        core->live->feed.reset();
        SessionCore::onMain(weak, [](StreamClient& client) { client.renderPointer(); });
    });
    renderPointer();
}

void StreamClient::setPointerSink(std::function<void(std::optional<InputPoint>)> sink) {
    live_->pointerSink = std::move(sink);
    renderPointer();
}

// Recomputes the sprite from the feed, the active source and the time, so it can be called after
// any change to these. Each call cancels the waiting timer, so at most one is pending.
void StreamClient::renderPointer() {
    auto& main = *core_->env.main;
    core_->live->feed.copyInto(live_->presence);
    live_->presence.streaming = !std::holds_alternative<StreamSource::None>(state_.active.value);
    const double now = main.now().count();
    if (live_->pointerSink) live_->pointerSink(live_->presence.sprite(now));
    if (live_->lingerRender) main.cancel(*std::exchange(live_->lingerRender, std::nullopt));
    // A trackpad pointer shown only for its linger is hidden 10 ms after the linger ends.
    if (!live_->presence.portrait) return;
    // With now at 12.0 and the end at 12.5, the timer runs after 0.51 s. At 12.51 the end has
    // passed, so this check returns and the timer is not set again.
    const auto end = live_->presence.lingerEndsAt(now);
    if (!end || now > *end) return;
    std::weak_ptr<SessionCore> weak = core_;
    live_->lingerRender = main.after(Seconds(*end - now + 0.01), [weak] {
        auto core = weak.lock();
        if (!core || !core->client) return;
        // The timer has fired, so its handle is dropped before renderPointer would try to cancel
        // it.
        core->client->live_->lingerRender.reset();
        core->client->renderPointer();
    });
}

// The feed and the streaming flag are refreshed first because the question of recentring is put to
// them. If the answer is yes, the own pointer goes to 0.5, 0.5 and the Mac is told the same point,
// so both sides agree.
void StreamClient::pointerFrameChanged() {
    core_->live->feed.copyInto(live_->presence);
    live_->presence.streaming = !std::holds_alternative<StreamSource::None>(state_.active.value);
    if (!live_->presence.recentresOnNewFrame(core_->env.main->now().count())) return;
    const bool had = live_->presence.own.has_value();
    live_->presence.own = InputPoint{0.5, 0.5};
    if (!had) setLocalCursor(true);
    renderPointer();
    // Several frame changes during one pause set the same flag, so a single move is sent once
    // input resumes.
    if (state_.inputPaused) pointerMoveOwed_ = true;
    else sendInput(InputEvent{InputEvent::Pointer{PointerAction::move, 0.5, 0.5}});
}

// Going from one point to another only redraws. Going from none to a point, or back, also switches
// the local cursor.
void StreamClient::setOwnPointer(std::optional<InputPoint> at, PointerPresence::Origin origin) {
    const bool had = live_->presence.own.has_value();
    live_->presence.own = at;
    live_->presence.origin = origin;
    if (had != at.has_value()) setLocalCursor(at.has_value());
    renderPointer();
}

// A negative count is taken as zero. The time is passed along because the linger depends on it.
void StreamClient::setTrackpadFingers(int count) {
    live_->presence.setFingersOnTrackpad(std::max(0, count), core_->env.main->now().count());
    renderPointer();
}

void StreamClient::setPortraitShown(bool shown) {
    if (live_->presence.portrait == shown) return;
    live_->presence.portrait = shown;
    renderPointer();
}

// Waits 0.2 s and starts over at each call, so quick changes collapse into the last one. On at 0 s
// and off at 0.1 s leads to one check at 0.3 s, and nothing is sent if the last viewport already
// says off. A viewport without the field counts as off.
void StreamClient::setLocalCursor(bool on) {
    localCursorWanted_ = on;
    auto& main = *core_->env.main;
    if (live_->localCursorResend) main.cancel(*std::exchange(live_->localCursorResend, std::nullopt));
    std::weak_ptr<SessionCore> weak = core_;
    live_->localCursorResend = main.after(Seconds(0.2), [weak, on] {
        auto core = weak.lock();
        if (!core || !core->client) return;
        auto& client = *core->client;
        client.live_->localCursorResend.reset();
        if (!client.lastViewport_ || client.lastViewport_->localCursor.value_or(false) == on) return;
        auto viewport = *client.lastViewport_;
        viewport.localCursor = on;
        client.sendViewport(viewport);
    });
}

// The waiting resend is cancelled along with the viewport; left running, it could act on a
// viewport set in the meantime.
void StreamClient::forgetViewport() {
    if (live_->localCursorResend) core_->env.main->cancel(*std::exchange(live_->localCursorResend, std::nullopt));
    lastViewport_.reset();
}

// --- The measured link.

const std::optional<LinkStats>& StreamClient::linkStats() const { return live_->history.latest(); }
std::optional<std::int64_t> StreamClient::lastRttMaxMs() const { return live_->history.lastRttMaxMs(); }
const std::vector<std::int64_t>& StreamClient::recentRttMedians() const { return live_->history.recentRttMedians(); }
bool StreamClient::slowLink() const { return live_->history.slowLink(); }

// Without a session the window is recorded as not away.
void StreamClient::linkWindowClosed(const LinkStats& stats) {
    const bool away = session_ && !session_->route.isHome();
    live_->history.add(stats, away);
    // Published every second, also when unchanged.
    emit linkStatsChanged();
}

// Both sides are reset: the pong time on the main thread and the meter in a network job.
void StreamClient::resetLiveness() {
    lastPongAt_ = core_->env.main->now().count();
    std::weak_ptr<SessionCore> weak = core_;
    core_->env.network->post([weak] {
        if (auto core = weak.lock()) core->live->meter->resetLiveness();
    });
}

// --- Tear-down: the pacer and the meter stop on the network queue; what was learned of the
// link and the pointer is forgotten.

void StreamClient::liveTornDown() {
    std::weak_ptr<SessionCore> weak = core_;
    core_->env.network->post([weak] {
        if (auto core = weak.lock()) core->live->reset();
    });
    // Whether there were figures is noted before clearing, and the signal comes after it, so
    // listeners read the emptied history and hear nothing if it was empty already.
    const bool hadStats = live_->history.latest().has_value();
    live_->history.clear();
    if (hadStats) emit linkStatsChanged();
    resetPointerFeed();
    auto& presence = live_->presence;
    // Fingers still resting on the trackpad count as lifted now.
    if (presence.fingersOnTrackpad > 0) presence.trackpadLiftedAt = core_->env.main->now().count();
    presence.fingersOnTrackpad = 0;
    const bool hadOwn = presence.own.has_value();
    presence.own.reset();
    presence.origin = PointerPresence::Origin::none;
    if (hadOwn) setLocalCursor(false);
    renderPointer();
    pointerMoveOwed_ = false;
    hostPencil_ = false;
    // Published directly, not through setInputPaused, so the end of a session never sends an owed
    // move.
    publish(state_.inputPaused, false, "inputPaused");
    // The sink is told only if there was a cursor to take away.
    if (std::exchange(live_->cursor, std::nullopt) && live_->cursorSink) live_->cursorSink(std::nullopt);
}

} // namespace tovi
