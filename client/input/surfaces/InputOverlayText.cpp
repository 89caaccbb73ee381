// The overlay's text and key path: input-method text through the text composition, hardware
// keys as raw keys, the keyboard focus for the keyboard proxy.
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTextCharFormat>

#include "input/HIDKey.h"
#include "input/InputModeName.h"
#include "input/KeyChord.h"
#include "input/LinuxKeyCodes.h"
#include "input/surfaces/CompositionLabel.h"
#include "input/surfaces/InputOverlay.h"
#include "input/surfaces/InputOverlayProxy.h"
#include "video/HEVCDisplayView.h"

namespace tovi {
namespace {

constexpr std::uint16_t escapeUsage = 41;
constexpr std::uint16_t backspaceUsage = 42;
constexpr std::uint16_t spaceUsage = 44;
constexpr double labelPadding = 16;
constexpr double modeNameSeconds = 1.0;

// Linux keyboards to the Mac: Ctrl is Control, Alt is Option, the Super (logo) key is Command.
std::uint64_t macModifiers(Qt::KeyboardModifiers modifiers) {
    std::uint64_t bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= KeyModifierBits::shift;
    if (modifiers & Qt::ControlModifier) bits |= KeyModifierBits::control;
    if (modifiers & Qt::AltModifier) bits |= KeyModifierBits::option;
    if (modifiers & Qt::MetaModifier) bits |= KeyModifierBits::command;
    if (modifiers & Qt::KeypadModifier) bits |= KeyModifierBits::numericPad;
    return bits;
}

// Both helpers count UTF-16 units, as QString does, so a character outside the basic plane has
// length 2. Offsets from the input method can therefore be used on the composition's text
// directly.
std::u16string utf16(const QString& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size()); }
QString qstring(const std::u16string& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

bool isControlSpace(std::uint16_t usage, std::uint64_t modifiers) {
    // Only the commandLike bits are compared: Control must be the sole one set, so
    // Control+Command+Space is not the desktop's switch.
    return usage == spaceUsage && (modifiers & KeyModifiers::commandLike.rawValue) == KeyModifierBits::control;
}

} // namespace

void InputOverlay::sendOutputs(const TextComposition::Outputs& outputs) { sendAll(TextComposition::events(outputs)); }

void InputOverlay::consumeLatched() {
    if (latchedModifiers.isEmpty()) return;
    // Cleared before the callback runs, so the callback already finds no latched modifiers.
    latchedModifiers = {};
    if (onModifiersConsumed) onModifiersConsumed();
}

void InputOverlay::insertText(const QString& text) {
    setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    const auto usage = text.size() > 0 ? HIDKey::usage(text.toStdString()) : std::nullopt;
    // A latched command-like modifier turns typed text into a key chord, provided the text has a
    // key usage and no composition is pending. With Command latched, "c" goes as Command+C; text
    // without a usage is inserted as text. Either way the latch is used up by this one insert.
    if (!composition_.composing() && latchedModifiers.intersects(KeyModifiers::commandLike) && usage) {
        invalidateTextContext();
        sendAll(KeyChord::press(*usage, latchedModifiers));
    } else {
        sendOutputs(composition_.insert(utf16(text)));
        showOrHideLabel();
    }
    consumeLatched();
}

void InputOverlay::deleteBackward() {
    setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    // The same rule as for text: a latched command-like modifier sends Backspace as a chord, while
    // a pending composition takes the deletion itself.
    if (!composition_.composing() && latchedModifiers.intersects(KeyModifiers::commandLike)) {
        invalidateTextContext();
        sendAll(KeyChord::press(backspaceUsage, latchedModifiers));
    } else {
        sendOutputs(composition_.deleteBackward());
        showOrHideLabel();
    }
    consumeLatched();
}

void InputOverlay::invalidateTextContext() {
    composition_ = TextComposition{};
    labelShown_ = false;
    // The new generation disarms any timer still waiting to hide an input-mode name.
    ++labelGeneration_;
    if (hasActiveFocus()) QGuiApplication::inputMethod()->reset();
    syncLabel();
}

void InputOverlay::releaseForwardedKeys() { sendAll(forwarded_.releaseAll()); }

void InputOverlay::showOrHideLabel() {
    if (composition_.marked) {
        place(qstring(*composition_.marked));
    } else {
        labelShown_ = false;
    }
    // The surrounding text and the caret rectangle may have changed, so the input method is told
    // to ask again; inputMethodQuery answers from the composition and the label.
    if (hasActiveFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    syncLabel();
}

void InputOverlay::place(const QString& text) {
    labelText_ = text;
    const double widest = width() - 2 * labelPadding;
    const QSizeF fit = CompositionLabel::fitting(text, widest);
    const double labelWidth = std::min(widest, fit.width());
    auto r = HEVCDisplayView::videoRect(boundingRect(), videoSize_);
    // Without a picture the label is placed against the whole item.
    if (!(r.width() > 0)) r = boundingRect();
    // Centred on the picture, then kept inside the padding. In an item 400 wide, text needing 500
    // is cut to 368; the centred x is 200 - 184 = 16, and the right-hand limit is 400 - 16 - 368 =
    // 16 as well.
    double x = std::max(labelPadding, r.center().x() - labelWidth / 2);
    x = std::min(x, width() - labelPadding - labelWidth);
    labelRect_ = QRectF(x, r.top() + labelPadding, std::max(0.0, labelWidth), fit.height());
    labelShown_ = true;
    ++labelGeneration_;
}

void InputOverlay::syncLabel() {
    // The label item is created when first shown; hiding before that needs no item.
    if (!label_) {
        if (!labelShown_) return;
        label_ = new CompositionLabel(this);
    }
    label_->setText(labelText_);
    label_->setPosition(labelRect_.topLeft());
    label_->setSize(labelRect_.size());
    label_->setVisible(labelShown_);
}

QRectF InputOverlay::caretRect() const {
    QRectF base = labelRect_;
    if (!labelShown_) {
        auto r = HEVCDisplayView::videoRect(boundingRect(), videoSize_);
        if (!(r.width() > 0)) r = boundingRect();
        base = QRectF(r.center().x(), r.top() + labelPadding, 0, 0);
    }
    // A thin caret at the label's right end, at least 24 high, so that input-method windows open
    // beside the marked text. With no label it stands at the picture's centre line, 16 below its
    // top.
    return QRectF(base.right(), base.top(), 2, std::max(24.0, base.height()));
}

void InputOverlay::inputModeChanged(const QString& language) {
    // While composing, the label belongs to the marked text, so a mode name must not replace it.
    if (!hasActiveFocus() || composition_.composing() || language.isEmpty()) return;
    // Named in the app's language, like every other text of the app.
    const auto named = InputModeName::of(language.toStdString());
    const QString name = named.empty() ? language : QString::fromStdString(named);
    place(name);
    syncLabel();
    // The timer hides the label only if no later place or invalidation has raised the generation.
    // If this name is generation 6 and marked text then makes it 7, the old timer does nothing and
    // the newer label stays.
    const int generation = labelGeneration_;
    std::weak_ptr<bool> alive = alive_;
    scheduler_->after(Seconds(modeNameSeconds), [this, alive, generation, name] {
        if (alive.expired()) return;
        if (!composition_.composing() && labelShown_ && labelGeneration_ == generation && labelText_ == name) {
            labelShown_ = false;
            syncLabel();
        }
    });
}

// --- Input method.

void InputOverlay::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    const QString commit = event->commitString();
    if (event->replacementLength() > 0) {
        // Replacement is relative to the caret, which sits at the end of the committed text.
        const auto caret = static_cast<std::int64_t>(composition_.sent.size());
        // With 5 units sent, a replacement start of -2 and length 2 give the range {3, 2}, the
        // last two units.
        const TextComposition::Range range{caret + event->replacementStart(), event->replacementLength()};
        sendOutputs(composition_.replace(range, utf16(commit)));
    } else if (!commit.isEmpty()) {
        insertText(commit);
    }
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty()) {
        // The cursor stands at the end of the preedit unless an attribute places it elsewhere.
        // Marked text is only shown in the label here; nothing is sent for it until a commit.
        std::int64_t cursor = preedit.size();
        for (const auto& attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor) cursor = attribute.start;
        }
        composition_.setMarked(utf16(preedit), {cursor, 0});
    } else if (commit.isEmpty()) {
        // Neither commit nor preedit means the input method has dropped its marked text.
        composition_.setMarked(std::nullopt, {});
    }
    showOrHideLabel();
}

QVariant InputOverlay::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The document shown to the input method is the text sent since the last invalidation, with
    // the caret at its end and nothing selected. The replacement arithmetic in inputMethodEvent
    // relies on that caret position.
    const QString sent = qstring(composition_.sent);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        // No correction, capitals or prediction of our own: the Mac does its own typing aids.
        return int(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    case Qt::ImCursorRectangle:
        return caretRect();
    case Qt::ImSurroundingText:
        return sent;
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return int(sent.size());
    case Qt::ImCurrentSelection:
        return QString();
    case Qt::ImTextBeforeCursor:
        return sent;
    case Qt::ImTextAfterCursor:
        return QString();
    default:
        return QQuickItem::inputMethodQuery(query);
    }
}

// --- Hardware keys.

bool InputOverlay::wouldForward(const QKeyEvent* event) const {
    if (composition_.composing()) return false;
    const auto usage = LinuxKeyCodes::hidUsageForNativeScanCode(event->nativeScanCode());
    if (!usage) return false;
    const auto modifiers = macModifiers(event->modifiers());
    if (isControlSpace(*usage, modifiers)) return false;
    if (*usage == escapeUsage && escapeAnchored()) return false;
    return ForwardedKeys::goesAsKey(*usage, modifiers);
}

bool InputOverlay::forwardKey(QKeyEvent* event, bool down) {
    const auto usage = LinuxKeyCodes::hidUsageForNativeScanCode(event->nativeScanCode());
    if (!usage) return false;
    const auto modifiers = macModifiers(event->modifiers());
    if (isControlSpace(*usage, modifiers)) return false;
    if (down) {
        // A held key repeats on the Mac by itself.
        if (event->isAutoRepeat()) return ForwardedKeys::goesAsKey(*usage, modifiers) && !composition_.composing();
        if (*usage == escapeUsage && escapeAnchored()) return false;
        // The event time is in milliseconds and the recorded time in seconds. A press at 5200 ms
        // is 5.2; with 5.25 recorded for that key it is claimed but not sent, and its release is
        // swallowed too.
        if (auto found = forwarded_.commandedAt.find(*usage);
            found != forwarded_.commandedAt.end() && found->second >= static_cast<double>(event->timestamp()) / 1000.0) {
            forwarded_.swallowed.insert(*usage);
            return true;
        }
        auto sent = forwarded_.began(*usage, modifiers);
        if (!sent) return false;
        // A raw key may move the Mac's caret or change its text, so the remembered text no longer
        // holds.
        invalidateTextContext();
        send(*sent);
        return true;
    }
    // Repeats can arrive as release and press pairs. A repeat release is claimed if the key is
    // known, but leaves its state alone, so the real release still finds it.
    if (event->isAutoRepeat()) return forwarded_.swallowed.count(*usage) || std::find(forwarded_.down.begin(), forwarded_.down.end(), *usage) != forwarded_.down.end();
    if (forwarded_.swallowed.erase(*usage)) return true;
    auto released = forwarded_.ended(*usage);
    if (!released) return false;
    send(*released);
    return true;
}

void InputOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_unknown || event->nativeScanCode() != 0) {
        setOwnPointer(std::nullopt, PointerPresence::Origin::none);
    }
    // During a composition keys skip the raw path, so Backspace and text edit the marked text
    // instead.
    if (!composition_.composing() && forwardKey(event, true)) {
        event->accept();
        return;
    }
    // What is not a raw key becomes text, as the input method would give it; Control+Space stays
    // with the desktop (its input-method switch).
    const auto usage = LinuxKeyCodes::hidUsageForNativeScanCode(event->nativeScanCode());
    if (usage && isControlSpace(*usage, macModifiers(event->modifiers()))) {
        event->ignore();
        return;
    }
    // The usage is empty for an unmapped scan code and then equals nothing, so Qt's key value
    // serves as the second test.
    if (usage == backspaceUsage || event->key() == Qt::Key_Backspace) {
        deleteBackward();
        event->accept();
        return;
    }
    QString text = event->text();
    // Return yields a carriage return, but the composition is given a newline. Other control
    // characters, such as the one Escape produces, fail the test below and are ignored.
    if (text == QStringLiteral("\r")) text = QStringLiteral("\n");
    if (!text.isEmpty() && (text.at(0).isPrint() || text == QStringLiteral("\n") || text == QStringLiteral("\t"))) {
        insertText(text);
        event->accept();
        return;
    }
    event->ignore();
}

void InputOverlay::keyReleaseEvent(QKeyEvent* event) {
    if (forwardKey(event, false)) {
        event->accept();
        return;
    }
    event->ignore();
}

// --- Keyboard focus.

void InputOverlay::applyInputViews(bool automatic) {
    // The hold is recorded even without focus; the on-screen keyboard is touched only while this
    // item has it.
    holdsForHardwareKeyboard = automatic;
    if (!hasActiveFocus()) return;
    // The on-screen keyboard, where the desktop has one, follows the hold.
    if (automatic) {
        QGuiApplication::inputMethod()->hide();
    } else {
        QGuiApplication::inputMethod()->show();
    }
}

bool InputOverlay::becomeFirstResponder() {
    std::optional<bool> a = askedAutomatic;
    // A take by the proxy sets askedAutomatic first; otherwise the policy says which hold an
    // unprompted focus gets, and without a proxy for this view it is not automatic.
    if (!a) {
        a = keyboardProxy && keyboardProxy->view() == this &&
            keyboardProxy->policy.unpromptedKind() == HardwareKeyboardPolicy::Hold::automatic;
    }
    const bool before = holdsForHardwareKeyboard;
    holdsForHardwareKeyboard = *a;
    if (hasActiveFocus()) return true;
    // The flag keeps focusInEvent from reporting this focus as unasked; the report with the asked
    // hold follows below. If focus is refused, the former hold is restored.
    becoming_ = true;
    forceActiveFocus(Qt::OtherFocusReason);
    becoming_ = false;
    if (!hasActiveFocus()) {
        holdsForHardwareKeyboard = before;
        return false;
    }
    applyInputViews(*a);
    if (keyboardProxy && keyboardProxy->view() == this) keyboardProxy->became(this, askedAutomatic);
    return true;
}

bool InputOverlay::resignQuietly() {
    if (!hasActiveFocus()) return false;
    // While quiet_ is set, focusOutEvent skips its own clean-up and report for this change,
    // leaving both to the caller.
    quiet_ = true;
    setFocus(false);
    // If clearing the focus flag leaves this item active, the window's content item takes the
    // focus instead.
    if (window() && window()->activeFocusItem() == this) window()->contentItem()->forceActiveFocus();
    quiet_ = false;
    return !hasActiveFocus();
}

bool InputOverlay::resignFirstResponder() {
    // This precedes the loss of focus, as the input method is reset only for a focused item. If
    // focus cannot be dropped, held keys stay down and nothing is reported.
    invalidateTextContext();
    if (!resignQuietly()) return false;
    releaseForwardedKeys();
    if (keyboardProxy && keyboardProxy->view() == this) keyboardProxy->resigned(this);
    return true;
}

void InputOverlay::focusInEvent(QFocusEvent* event) {
    QQuickItem::focusInEvent(event);
    // A return of the window keeps the hold it had, matching focusOutEvent, which reports no
    // resignation when the window is deactivated.
    if (becoming_ || event->reason() == Qt::ActiveWindowFocusReason) return;
    // Focus given back by the platform, unasked.
    const bool automatic = keyboardProxy && keyboardProxy->view() == this &&
                           keyboardProxy->policy.unpromptedKind() == HardwareKeyboardPolicy::Hold::automatic;
    applyInputViews(automatic);
    if (keyboardProxy && keyboardProxy->view() == this) keyboardProxy->became(this, std::nullopt);
}

void InputOverlay::focusOutEvent(QFocusEvent* event) {
    QQuickItem::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        // Key-ups for another window never reach us: release what the Mac holds now.
        releaseForwardedKeys();
        return;
    }
    if (quiet_) return;
    invalidateTextContext();
    releaseForwardedKeys();
    if (keyboardProxy && keyboardProxy->view() == this) keyboardProxy->resigned(this);
}

} // namespace tovi
