// The stream screen's input: the display view's pointer sprite and cursor, the input overlay and
// the portrait trackpad wired to the session's paced senders (the overlay also to the screen's
// keyboard proxy), and the canvas's zoom, source key and statistics line. Main thread.

#include <QPointF>

#include "input/TrackpadGestures.h"
#include "input/surfaces/InputOverlay.h"
#include "input/surfaces/InputOverlayProxy.h"
#include "input/surfaces/Trackpad.h"
#include "screens/stream/ConnectionReadout.h"
#include "screens/common/EscapeKey.h"
#include "screens/stream/StreamScreenModel.h"
#include "screens/tour/StreamScreenTour.h"
#include "session/StreamClient.h"
#include "video/HEVCDisplayView.h"
#include "video/VideoStream.h"

namespace tovi {

double StreamScreenModel::canvasZoom() const { return client_ ? client_->canvasZoom() : 1; }
bool StreamScreenModel::actualPixels() const { return client_ && client_->actualPixels(); }
QSizeF StreamScreenModel::videoSize() const { return client_ ? QSizeF(client_->videoSize()) : QSizeF(); }

QString StreamScreenModel::sourceKey() const {
    if (!client_) return {};
    const auto& display = client_->desktopDisplay();
    return client_->activeName() + "@" + (display ? QString::number(*display) : QString());
}

bool StreamScreenModel::showsConnectionStats() const { return client_ && client_->showsConnectionStats(); }

QString StreamScreenModel::connectionReadout() const {
    if (!client_) return {};
    const auto& settings = client_->hostSettings();
    std::optional<std::int64_t> fps;
    if (settings && settings->stream) fps = settings->stream->fps;
    return ConnectionReadout::text(client_->linkStats(), fps);
}

void StreamScreenModel::setCanvasZoom(double zoom) {
    if (client_) client_->setCanvasZoom(zoom);
}

void StreamScreenModel::resetZoom() {
    if (client_) client_->setCanvasZoom(1);
}

InputOverlay* StreamScreenModel::overlay() const { return overlay_; }

void StreamScreenModel::attachDisplay(QQuickItem* item) {
    auto* view = qobject_cast<HEVCDisplayView*>(item);
    if (!view || !client_) return;
    QPointer<HEVCDisplayView> held = view;
    client_->setPointerSink([held](std::optional<InputPoint> point) {
        if (!held) return;
        held->setPointer(point ? std::optional<QPointF>(QPointF(point->x, point->y)) : std::nullopt);
        held->placeCursor();
    });
    client_->setCursorSink([held](const std::optional<CursorImage>& shape) {
        if (held) held->setCursorShape(shape);
    });
    // A picture of another size brings a pointer this device drives back to its middle.
    QPointer<StreamClient> client = client_;
    if (stream_)
        stream_->onVideoSizeForPointer = [client](QSize) {
            if (client) client->pointerFrameChanged();
        };
    client_->renderPointer();
}

void StreamScreenModel::attachOverlay(QQuickItem* item) {
    auto* overlay = qobject_cast<InputOverlay*>(item);
    if (!overlay) return;
    overlay_ = overlay;
    QPointer<StreamClient> client = client_;
    overlay->sink = sessionSink();
    overlay->sink.send = [client](const InputEvent& event) {
        if (client) client->sendInput(event);
    };
    // A host that takes pencil samples gets pressure and tilt; to any other the pen is a pointer.
    overlay->sendPencil = [client](const ToviPencilEvent& event) {
        if (!client) return;
        if (client->hostSupportsPencil()) client->sendPencil(event);
        else client->sendInput(InputEvent{InputEvent::Pointer{event.action, event.x, event.y}});
    };
    overlay->setOwnPointer = [client](std::optional<InputPoint> at, PointerPresence::Origin origin) {
        if (client) client->setOwnPointer(at, origin);
    };
    overlay->onModifiersConsumed = modifiersConsumed();
    // A panel over the stream (the pairing overlay) keeps Esc for itself while it is in the window.
    QPointer<InputOverlay> held = overlay;
    overlay->escapeAnchored = [held] { return held && EscapeKey::onScreen(held->window()); };
    syncOverlay();
    keyboard_->setView(overlay);
    keyboardTakers_ = -1;
    updateKeyboardTakers();
    if (overlay->window()) keyboard_->joined(overlay);
}

void StreamScreenModel::attachTrackpad(QQuickItem* item) {
    auto* pad = qobject_cast<Trackpad*>(item);
    if (!pad) return;
    auto* surface = pad->surface();
    trackpad_ = surface;
    QPointer<StreamClient> client = client_;
    QPointer<StreamScreenModel> self = this;
    surface->sink = sessionSink();
    // A click or key from beside the picture ends a composition half typed there.
    surface->sink.send = [client, self](const InputEvent& event) {
        if (endsComposition(event) && self && self->overlay_) self->overlay_->invalidateTextContext();
        if (client) client->sendInput(event);
    };
    surface->setPointer = [client](InputPoint at) {
        if (client) client->setOwnPointer(at, PointerPresence::Origin::trackpad);
    };
    surface->feed = [client]() -> PadFeed {
        if (!client) return {};
        const auto seed = client->pointerFeed().seed();
        return {seed.anchor, seed.reseeds};
    };
    surface->onFingers = [client](int count) {
        if (client) client->setTrackpadFingers(count);
    };
    surface->onModifiersConsumed = modifiersConsumed();
    syncOverlay();
}

InputSink StreamScreenModel::sessionSink() const {
    QPointer<StreamClient> client = client_;
    InputSink sink;
    sink.sendGesture = [client](const TrackpadGesture& record) {
        const auto gesture = TrackpadGestures::gestureNamed(record.gesture);
        return client && gesture && client->sendGesture(*gesture, static_cast<int>(record.fingers.value_or(0)));
    };
    return sink;
}

std::function<void()> StreamScreenModel::modifiersConsumed() {
    QPointer<StreamScreenModel> self = this;
    return [self] {
        if (!self || self->latched_ == KeyModifiers{}) return;
        self->latched_ = {};
        emit self->keysChanged();
    };
}

void StreamScreenModel::syncOverlay() {
    if (overlay_) overlay_->latchedModifiers = latched_;
    if (trackpad_) trackpad_->latchedModifiers = latched_;
}

void StreamScreenModel::askKeyboard(bool shown) {
    if (overlay_) keyboard_->setKeyboard(shown);
    else setKeyboardShown(shown);
}

void StreamScreenModel::updateKeyboardTakers() {
    using Taker = HardwareKeyboardPolicy::Taker;
    std::set<Taker> takers;
    if (settingsOpen_) takers.insert(Taker::settings);
    if (overlayShown()) takers.insert(Taker::pairing);
    if (drawerOpen_) takers.insert(Taker::drawer);
    if (menusOpen_) takers.insert(Taker::menus);
    if (tour_ && tour_->running()) takers.insert(Taker::tour);
    int bits = 0;
    for (const auto taker : takers) bits |= 1 << static_cast<int>(taker);
    if (bits == keyboardTakers_) return;
    keyboardTakers_ = bits; // before the proxy acts, so its focus changes find the set told
    keyboard_->updateTakers(std::move(takers));
}

} // namespace tovi
