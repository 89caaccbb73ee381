#pragma once

// The transparent item over the Mac's picture. It turns what the person does on the picture into
// input records: finger taps, held presses and one- or two-finger scrolls with momentum; mouse
// clicks and drags; wheel and touchpad scrolling; pen strokes and hovering; keys and composed
// text. Every position is a pair of fractions of the aspect-fit picture, whatever the zoom.
// Records leave only through the closures the stream screen sets, on the main thread, in event
// order. It also holds the keyboard focus for the keyboard proxy.
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QQuickItem>

#include "input/ForwardedKeys.h"
#include "input/InputPoint.h"
#include "input/InputSink.h"
#include "input/KeyModifiers.h"
#include "input/PointerPresence.h"
#include "input/TextComposition.h"
#include "input/surfaces/FingerGestures.h"
#include "input/surfaces/ScrollMomentum.h"
#include "input/surfaces/StrokeObserver.h"
#include "tovi/ToviMacPlugin.h"
#include "tovi/session/ToviPencilEvent.h"

class QTabletEvent;

namespace tovi {

class CompositionLabel;
class InputOverlayProxy;
class TrackpadSurface;

// The relative pointer feed as a surface reads it: the Mac pointer's anchor and the re-seed count.
struct PadFeed {
    std::optional<InputPoint> anchor;
    int reseeds = 0;
};

// A button or key press from a surface beside the text: it ends a pending text composition.
bool endsComposition(const InputEvent& event);

class InputOverlay : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QSizeF videoSize READ videoSize WRITE setVideoSize NOTIFY videoSizeChanged)
public:
    using OwnPointer = std::function<void(std::optional<InputPoint>, PointerPresence::Origin)>;
    // Points per wheel notch (120 angle units) for wheels that report no pixel distance.
    static constexpr double pointsPerNotch = 40;

    // Timers (held presses, momentum, deferred steps) run on `scheduler`; the Qt event loop when absent.
    explicit InputOverlay(QQuickItem* parent = nullptr, std::shared_ptr<Scheduler> scheduler = nullptr);
    ~InputOverlay() override;

    InputSink sink;
    // Pen samples with pressure and tilt; absent: the pen goes as pointer events.
    std::function<void(const ToviPencilEvent&)> sendPencil;
    OwnPointer setOwnPointer = [](std::optional<InputPoint>, PointerPresence::Origin) {};
    KeyModifiers latchedModifiers;
    std::function<void()> onModifiersConsumed;
    // True while a panel of the stream screen keeps Esc for itself.
    std::function<bool()> escapeAnchored = [] { return false; };

    QSizeF videoSize() const { return videoSize_; }
    void setVideoSize(QSizeF size);
    // The aspect-fit picture inside the item; empty without a picture.
    QRectF videoRect() const;
    std::optional<InputPoint> normalized(QPointF point, bool clamped) const;

    // Shows the picture pad (relative pointer input on the picture) while a feed is given.
    void setPicturePad(std::function<PadFeed()> feed);
    TrackpadSurface* picturePad() const { return picturePad_; }

    // --- Text and keys.
    // Forgets the text context: the input method starts again from an empty document.
    void invalidateTextContext();
    const TextComposition& composition() const { return composition_; }
    ForwardedKeys& forwarded() { return forwarded_; }
    // The label over the picture showing marked text or the input-mode name.
    bool labelShown() const { return labelShown_; }
    QString labelText() const { return labelText_; }
    QRectF labelRect() const { return labelRect_; }
    QRectF caretRect() const;
    // The platform's input language changed (the input method tells the overlay).
    void inputModeChanged(const QString& language);

    // --- Keyboard focus, driven by the keyboard proxy.
    QPointer<InputOverlayProxy> keyboardProxy;
    bool holdsForHardwareKeyboard = false;
    std::optional<bool> askedAutomatic;
    bool isFirstResponder() const { return hasActiveFocus(); }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    // Drops the focus without reporting it (the proxy reports itself).
    bool resignQuietly();
    void applyInputViews(bool automatic);
    void releaseForwardedKeys();

signals:
    void videoSizeChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent* event) override;
    void touchUngrabEvent() override;
    void wheelEvent(QWheelEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    enum class ScrollSource { finger, trackpad, wheel };
    struct ScrollReport {
        FingerGestures::Phase phase;
        QPointF location;
        QPointF translation;
        QPointF velocity;
    };

    void send(const InputEvent& event) const;
    void sendAll(const std::vector<InputEvent>& events) const;
    void sendPointer(PointerAction action, InputPoint at) const;
    void tap(QPointF at);
    void longPress(QPointF at);
    void scroll(const ScrollReport& report, ScrollSource source);
    void scrolled(QPointF translation, QPointF location);
    void startMomentum(QPointF velocity, InputPoint at);
    void closeScrollForStrokes();
    // Pen input, delivered to the item or caught by the window filter; `local` in item points.
    void tabletEvent(QTabletEvent* event, QPointF local);
    std::optional<InputPoint> sendPencilTouch(PointerAction action, const QTabletEvent& event, QPointF local,
                                              bool clamped);
    bool hits(QPointF scenePoint) const;
    void hover(FingerGestures::Phase phase, QPointF at, const QTabletEvent* pen);
    bool movedHere(const QHoverEvent* event);
    void noteMouse(const QEvent* event);
    void wheelFromTouchpad(QWheelEvent* event, QPointF delta);
    void fingersCancelled();
    void windowChanged(QQuickWindow* window);

    // Text (InputOverlayText.cpp).
    void insertText(const QString& text);
    void deleteBackward();
    void sendOutputs(const TextComposition::Outputs& outputs);
    void showOrHideLabel();
    void place(const QString& text);
    void syncLabel();
    bool forwardKey(QKeyEvent* event, bool down);
    bool wouldForward(const QKeyEvent* event) const;
    void consumeLatched();

    // Secondary button (InputOverlaySecondary.cpp).
    void monitorSecondaryPointer();
    bool secondaryReport(int phase, double x, double y);
    bool offerSecondary(QMouseEvent* event);
    static bool secondaryHandler(void* context, std::int32_t phase, double x, double y);

    std::shared_ptr<Scheduler> scheduler_;
    QSizeF videoSize_;
    FingerGestures fingers_;
    StrokeObserver strokes_;
    ScrollMomentum momentum_;
    QPointF lastPanTranslation_;
    bool scrollGestureOpen_ = false;
    QPointF fingerPanLocation_;
    bool fingerPanLive_ = false;
    bool hoverIsPencil_ = false;
    bool penDown_ = false;
    bool penHovering_ = false;
    bool mouseDown_ = false;
    QPointF lastMouse_;
    bool pointerButtonIsSecondary_ = false;
    // A touchpad scroll with phases in progress, its translation and recent samples for the flick.
    bool touchpadOpen_ = false;
    QPointF touchpadTranslation_;
    struct WheelSample {
        double time;
        QPointF translation;
    };
    std::vector<WheelSample> touchpadSamples_;

    TrackpadSurface* picturePad_ = nullptr;
    std::optional<QPointF> lastHover_; // where the mouse last hovered, in item coordinates
    // Where the mouse itself last moved to, in scene coordinates, until a hover takes it: Qt
    // Quick also hovers items when the scene changes under a resting mouse (a menu closing) or
    // at a touch point, and only a real move moves the Mac's pointer.
    std::optional<QPointF> mouseMovedTo_;

    TextComposition composition_;
    ForwardedKeys forwarded_;
    CompositionLabel* label_ = nullptr;
    bool labelShown_ = false;
    QString labelText_;
    QRectF labelRect_;
    int labelGeneration_ = 0;
    bool becoming_ = false;
    bool quiet_ = false;

    QPointer<QQuickWindow> window_;
    SecondaryMonitor secondaryMonitor_;
    std::optional<QPointF> secondaryPoint_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tovi
