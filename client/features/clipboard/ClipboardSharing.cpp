/*
 * Shares the clipboard between this device and the Mac: it offers fresh local contents in a chip,
 * sends them when the user pastes, and writes what the Mac sends into the local pasteboard.
 * Activation, a change made elsewhere or news from the Mac leads to lookAtClipboard(), which
 * decides on the chip. A sent text or picture is followed by a ping, and its pong marks the
 * contents as handled. The handled change count, kept in the preferences, stops the same contents
 * from being offered again. Timers and hooks reach the object through a weak pointer to self_.
 */
#include "clipboard/ClipboardSharing.h"

#include <QAccessible>
#include <QGuiApplication>

#include <algorithm>

#include "clipboard/ClipboardPicture.h"
#include "tovi/core/PictureStructure.h"
#include "tovi/color/ToviClipboardImage.h"
#include "tovi/settings/ClipboardCopy.h"

namespace tovi {

using K = StreamMessageKind;
namespace Copy = ClipboardPolicy::Copy;

namespace {

// Seconds after an activation in which a Mac that starts sharing still brings a look.
bool withinActivation(const std::optional<double>& activatedAt, double now) {
    // An activation stamped later than now, after a clock stepped back, does not count.
    return activatedAt && now >= *activatedAt && now - *activatedAt <= ClipboardPolicy::activationWindow;
}

} // namespace

// self_ is a shared holder of the raw pointer. Callbacks keep a weak reference to it, so once this
// object is gone their lock() fails and they do nothing. The pasteboard is held by reference and
// must outlive this object, whose destructor still writes to it.
ClipboardSharing::ClipboardSharing(std::shared_ptr<Scheduler> main, Port port, DevicePasteboard& pasteboard,
                                   std::shared_ptr<PreferenceStore> preferences, QObject* parent)
    : QObject(parent), main_(std::move(main)), port_(std::move(port)), pasteboard_(pasteboard),
      preferences_(std::move(preferences)), self_(std::make_shared<ClipboardSharing*>(this)) {
    screenReader = [] { return QAccessible::isActive(); };
    freshReceipt();
    viewOnly_ = port_.viewOnly();
}

ClipboardSharing::~ClipboardSharing() {
    cancel(chipExpiry_);
    cancel(noteExpiry_);
    // An empty function rather than a null one, so the pasteboard can still call it.
    pasteboard_.changedElsewhere = [] {};
}

ClipboardHooks ClipboardSharing::hooks() {
    std::weak_ptr<ClipboardSharing*> weak = self_;
    // The hooks may be kept and called after this object is destroyed; each then does nothing.
    const auto call = [weak](auto method) {
        return [weak, method](auto&&... args) {
            if (auto self = weak.lock()) ((*self)->*method)(args...);
        };
    };
    ClipboardHooks hooks;
    hooks.receiveClipboard = call(&ClipboardSharing::receiveClipboard);
    hooks.receiveClipboardImage = call(&ClipboardSharing::receiveClipboardImage);
    hooks.clipboardImagesOffered = [weak] {
        if (auto self = weak.lock()) (*self)->imagesOffered();
    };
    hooks.clipboardReceipt = call(&ClipboardSharing::receiptCame);
    hooks.hostClipboardChanged = [weak](std::optional<std::int64_t> level) {
        if (auto self = weak.lock()) (*self)->hostClipboardChanged(level);
    };
    hooks.connectionReplaced = [weak] {
        if (auto self = weak.lock()) (*self)->connectionReplaced();
    };
    hooks.tornDown = [weak] {
        if (auto self = weak.lock()) (*self)->reset();
    };
    return hooks;
}

void ClipboardSharing::observeApplication() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        appActive_ = app->applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Moves between the non-active states are ignored once the app has resigned.
            if (state == Qt::ApplicationActive) becameActive();
            else if (appActive_) resignedActive();
        });
    }
    // On a desktop a copy can be made while this window stays active (another program's
    // shortcut, a clipboard tool): that counts as coming back to the app.
    pasteboard_.changedElsewhere = [weak = std::weak_ptr<ClipboardSharing*>(self_)] {
        // Forgetting the last activation gets past the debounce in becameActive(), so a copy made
        // just after the window became active is still looked at.
        if (auto self = weak.lock(); self && (*self)->appActive_) {
            (*self)->activatedAt_.reset();
            (*self)->becameActive();
        }
    };
}

// --- Settings.

bool ClipboardSharing::switchOn() const {
    // Sharing is on until it is turned off: a missing key or any text other than "false" and "0"
    // counts as on.
    const auto stored = preferences_->get(switchKey);
    return !stored || (*stored != "false" && *stored != "0");
}

void ClipboardSharing::setSwitchOn(bool on) {
    // A choice equal to the default is still stored the first time, because the key is missing
    // then.
    if (on == switchOn() && preferences_->get(switchKey)) return;
    preferences_->set(switchKey, on ? "true" : "false");
    // Must follow the store, since the subscription reads switchOn() back from the preferences.
    updateSubscription();
    if (!on) hideChip();
    emit changed();
}

std::optional<std::int64_t> ClipboardSharing::handled() const {
    const auto stored = preferences_->get(handledKey);
    if (!stored || stored->empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const auto value = std::stoll(*stored, &used);
        // stoll accepts trailing text: for "12x" it uses 2 of 3 characters, so the value is
        // refused. Text that is no number, or is too large, throws and also reads as nothing
        // handled.
        if (used != stored->size()) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

void ClipboardSharing::storeHandled(std::int64_t changeCount) { preferences_->set(handledKey, std::to_string(changeCount)); }

QString ClipboardSharing::macWord() const {
    const auto name = port_.macName();
    return QString::fromStdString(name.empty() ? std::string("Mac") : name);
}

namespace {
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
} // namespace

// This build runs on a Mac-class desktop: the device word is "Mac".
QString ClipboardSharing::chipTitle() const { return qt(Copy::chipTitle(macWord().toStdString())); }
QString ClipboardSharing::chipSubtitle() const { return qt(Copy::chipSubtitle); }
// This device is a computer.
QString ClipboardSharing::chipSpoken() const { return qt(Copy::chipSpoken(macWord().toStdString(), "computer")); }
QString ClipboardSharing::pasteHint() const { return qt(Copy::pasteHint(macWord().toStdString(), "computer")); }
QString ClipboardSharing::dismissText() const { return qt(Copy::dismiss); }

std::string ClipboardSharing::theMac() const {
    const auto name = port_.macName();
    return name.empty() ? std::string("the Mac") : name;
}

void ClipboardSharing::cancel(std::optional<Scheduler::TimerId>& timer) {
    if (timer) main_->cancel(*timer);
    timer.reset();
}

// --- Activation and the offer.

void ClipboardSharing::becameActive() {
    appActive_ = true;
    // Runs before the debounce, so the chip's time resumes even when this activation brings no
    // look.
    updateChipClock();
    const double at = now();
    // A repeat within the debounce does not move activatedAt_, so a run of activations cannot put
    // off the next look forever. A clock that stepped back is not taken for a repeat.
    if (activatedAt_ && at - *activatedAt_ < debounce && at >= *activatedAt_) return;
    activatedAt_ = at;
    if (sharing()) lookAtClipboard();
}

void ClipboardSharing::resignedActive() {
    appActive_ = false;
    updateChipClock();
}

void ClipboardSharing::hostClipboardChanged(std::optional<std::int64_t> level) {
    const bool wasSharing = sharing();
    const bool differs = level != hostClipboard_;
    hostClipboard_ = level;
    updateSubscription();
    if (differs) emit changed();
    if (!sharing()) return hideChip();
    // Only the step from not sharing to sharing can bring a look, and only soon after an
    // activation; a further level while sharing leaves the chip alone.
    if (wasSharing) return;
    if (withinActivation(activatedAt_, now())) lookAtClipboard();
}

void ClipboardSharing::imagesOffered() {
    if (!hostSupportsImages_) {
        hostSupportsImages_ = true;
        emit changed();
    }
    updateImageSubscription();
    lookAtClipboard();
}

void ClipboardSharing::lookAtClipboard() {
    const auto changeCount = pasteboard_.changeCount();
    const bool strings = pasteboard_.hasStrings();
    // Refreshed before the early returns below, so hasImages_ stays current even when no chip may
    // be shown.
    const bool images = hostSupportsImages_ && pasteboard_.hasImages();
    if (images != hasImages_) {
        hasImages_ = images;
        emit changed();
    }
    // While a receipt is awaited, the contents just sent are not yet marked as handled and would
    // be offered again.
    if (receipt_->pending() && !receipt_->late()) return;
    // A view-only session sends nothing, so it offers nothing either.
    if (port_.viewOnly()) return;
    if (!ClipboardPolicy::offersChip(port_.connected(), hostClipboard_, switchOn(), strings || images, changeCount,
                                     handled()))
        return;
    if (chip_) return;
    chip_ = true;
    // Each new chip starts with its full lifetime and is announced afresh.
    chipShownFor_ = 0;
    chipAnnounced_ = false;
    updateChipClock();
    emit changed();
}

void ClipboardSharing::chipShown(bool onScreen) {
    if (onScreen == chipOnScreen_) return;
    chipOnScreen_ = onScreen;
    // The announcement is made once per chip, however often its view goes off the screen and comes
    // back.
    if (onScreen && chip_ && !chipAnnounced_) {
        chipAnnounced_ = true;
        announce(Copy::chipAnnouncement(theMac()));
    }
    updateChipClock();
}

// Counts only the time in which chipCounts() holds, across pauses. The running stretch is added to
// chipShownFor_ first, then the timer is set for what is left: after 3 seconds on screen and a
// loss of focus, the next timer runs for the lifetime less 3 seconds. Call it after any change to
// the chip, its visibility or the app's activity.
void ClipboardSharing::updateChipClock() {
    const double at = now();
    if (chipCountingSince_) {
        chipShownFor_ += std::max(0.0, at - *chipCountingSince_);
        chipCountingSince_.reset();
    }
    cancel(chipExpiry_);
    if (!ClipboardPolicy::chipCounts(chip_ && chipOnScreen_, appActive_, screenReader && screenReader())) return;
    const double remaining = ClipboardPolicy::chipLifetime - chipShownFor_;
    // dismiss() ends in hideChip(), which drops the clock, so nothing may be started after it
    // here.
    if (remaining <= 0) return dismiss();
    chipCountingSince_ = at;
    chipExpiry_ = main_->after(Seconds(remaining), [weak = std::weak_ptr<ClipboardSharing*>(self_)] {
        if (auto self = weak.lock()) {
            (*self)->chipExpiry_.reset();
            (*self)->dismiss();
        }
    });
}

// Takes the chip away without marking the contents as handled, so a later look may offer them
// again; dismiss() marks them first.
void ClipboardSharing::hideChip() {
    cancel(chipExpiry_);
    chipCountingSince_.reset();
    if (!chip_) return;
    chip_ = false;
    emit changed();
}

void ClipboardSharing::dismiss() {
    if (!chip_) return;
    storeHandled(pasteboard_.changeCount());
    hideChip();
}

// --- Subscriptions.

void ClipboardSharing::updateSubscription() {
    // A view-only session withholds clipboard messages: the subscription waits for its end.
    if (!sharing()) {
        // Nothing is sent here; the cleared flag lets a later return to sharing subscribe again.
        subscribed_ = false;
    } else if (!port_.viewOnly()) {
        const auto step = ClipboardPolicy::deviceSubscription(hostClipboard_, switchOn(), subscribed_);
        subscribed_ = step.subscribed;
        if (step.send == ClipboardPolicy::Subscription::subscribe) {
            // A subscription is counted against the rate but, unlike a text, is never held back by
            // it.
            countSend();
            port_.send(K::clipboard, ClipboardPolicy::subscription());
        } else if (step.send == ClipboardPolicy::Subscription::stop) {
            port_.send(K::clipboard, ClipboardPolicy::stopping());
        }
    }
    updateImageSubscription();
}

void ClipboardSharing::updateImageSubscription() {
    if (hostSupportsImages_ && switchOn()) {
        const bool wanted = sharing();
        // The flag records what was last asked for, so a message goes out only when the wish
        // changes.
        if (wanted == imageSubscribed_) return;
        imageSubscribed_ = wanted;
        port_.send(K::toviClipboardImage,
                   wanted ? ToviClipboardImage::subscribePayload() : ToviClipboardImage::unsubscribePayload());
    } else if (imageSubscribed_) {
        imageSubscribed_ = false;
        port_.send(K::toviClipboardImage, ToviClipboardImage::unsubscribePayload());
    }
}

void ClipboardSharing::connectionReplaced() {
    // Cleared so that the update below treats the replaced connection as not subscribed.
    subscribed_ = false;
    updateSubscription();
}

void ClipboardSharing::sessionChanged() {
    const bool viewOnly = port_.viewOnly();
    if (viewOnly == viewOnly_) return;
    viewOnly_ = viewOnly;
    // Entering view-only takes the offer away; leaving it sends the subscription that was held
    // back meanwhile.
    if (viewOnly) return hideChip();
    updateSubscription();
}

// --- Sending.

bool ClipboardSharing::mayCount() {
    const auto worst = port_.worstRttMs();
    // A worst round trip of 80 ms gives a margin of 0.08 and so a window of 1.08 seconds. With no
    // measurement the margin is 0.25 and the window 1.25 seconds.
    const double margin = worst ? double(*worst) / 1000 : 0.25;
    auto verdict = ClipboardSendRate::admits(counted_, now(), margin);
    // Drops sends that have left the window but does not add the new one; the caller adds it once
    // it really sends.
    counted_ = std::move(verdict.kept);
    return verdict.allowed;
}

void ClipboardSharing::countSend() {
    // Called for its pruning alone; the verdict is ignored.
    mayCount();
    counted_.push_back(now());
}

void ClipboardSharing::pasteText() { sendClipboard(pasteboard_.strings()); }

void ClipboardSharing::pasteImage() {
    if (auto bytes = pasteboard_.imageBytes()) sendClipboardImageData(*bytes);
}

// Sends text in a fixed order: policy, rate limit, message, ping. The early returns leave the chip
// and the handled count as they are, so contents that were not sent can still be offered.
void ClipboardSharing::sendClipboard(const std::vector<std::string>& strings) {
    if (port_.viewOnly()) return; // nothing would reach the Mac; the contents stay offerable
    const auto mac = theMac();
    auto decision = ClipboardPolicy::deviceSends(strings, port_.connected(), hostClipboard_, switchOn());
    if (std::holds_alternative<ClipboardPolicy::DeviceSend::Nothing>(decision.value)) return;
    if (std::holds_alternative<ClipboardPolicy::DeviceSend::TooLong>(decision.value)) {
        const auto text = Copy::tooLong(mac);
        return showNote(text, text, true);
    }
    if (!mayCount()) {
        // The Mac would refuse it and still answer the ping.
        const auto text = Copy::notSent(mac);
        return showNote(text, text, true);
    }
    counted_.push_back(now());
    auto& payload = std::get<ClipboardPolicy::DeviceSend::Send>(decision.value).payload;
    port_.send(K::clipboard, std::move(payload));
    // Started after the text is sent, so the ping follows it and the pong can stand for its
    // receipt.
    auto ping = receipt_->start(port_.worstRttMs());
    if (!ping.empty()) port_.send(K::ping, std::move(ping));
    const auto changeCount = pasteboard_.changeCount();
    const auto first = std::find_if(strings.begin(), strings.end(), [](const auto& s) { return !s.empty(); });
    // Kept for receiveClipboard(), which passes it to the policy that decides whether an incoming
    // text is written.
    sent_ = ClipboardPolicy::Sent{*first, changeCount};
    // Stored as handled only once the pong arrives.
    receiptChange_ = changeCount;
    hideChip();
}

void ClipboardSharing::sendClipboardImageData(const Bytes& bytes) {
    if (port_.viewOnly()) return;
    if (!port_.connected() || !hostSupportsImages_ || !sharing() || !switchOn()) return;
    // Decodes and perhaps redraws before returning, on the calling thread. Bytes that are no
    // picture end without a note, while a picture too big for the limit gets a warning.
    const auto picture = ClipboardPicture::payloadFor(bytes, ToviClipboardImage::maxClientBytes);
    if (picture.outcome == ClipboardPicture::Outcome::undecodable) return;
    if (picture.outcome == ClipboardPicture::Outcome::tooBig) {
        const auto text = "圖片太大，無法傳送到 " + macWord().toStdString();
        return showNote(text, text, true);
    }
    updateImageSubscription();
    port_.send(K::toviClipboardImage, picture.payload);
    auto ping = receipt_->start(port_.worstRttMs());
    if (!ping.empty()) port_.send(K::ping, std::move(ping));
    receiptChange_ = pasteboard_.changeCount();
    hideChip();
}

// --- Receipts.

void ClipboardSharing::freshReceipt() {
    // Dropping the old engine cancels its wait.
    receipt_ = std::make_unique<ClipboardReceipt>(*main_);
    // Captures this directly, because the receipt is a member and is destroyed with this object.
    receipt_->onLate = [this] { receiptLate(); };
}

void ClipboardSharing::receiptLate() {
    const auto text = Copy::notSent(theMac());
    showNote(text, text, true);
    // The contents were never marked as handled, so this look may offer them for another try.
    lookAtClipboard();
}

void ClipboardSharing::receiptCame(const Bytes& payload) {
    if (!receipt_->pending() || !receipt_->pong(payload)) return;
    // Uses the change count taken at the send, not the present one: if 41 was sent and the user
    // has since copied 42, 41 is stored and 42 can still be offered.
    if (receiptChange_) storeHandled(*receiptChange_);
    receiptChange_.reset();
    hideChip();
    const auto mac = theMac();
    showNote(Copy::sent(mac), Copy::sentSpoken(mac), false);
}

// --- Receiving.

void ClipboardSharing::receiveClipboard(const Bytes& payload) {
    auto text = ClipboardPolicy::deviceWrites(payload, switchOn(), hostClipboard_, sent_, pasteboard_.changeCount());
    if (!text) return;
    pasteboard_.writeText(*text, ClipboardPolicy::deviceExpiry);
    // Read after the write, so the count is that of the Mac's own text and it is not offered back
    // to the Mac. The picture branch does the same.
    storeHandled(pasteboard_.changeCount());
    if (hasImages_) {
        hasImages_ = false;
        emit changed();
    }
    hideChip();
}

void ClipboardSharing::receiveClipboardImage(const Bytes& payload) {
    if (!switchOn() || !sharing()) return;
    auto image = ToviClipboardImage::decode(payload, ToviClipboardImage::maxHostBytes);
    if (!image) return;
    // A structure that declares more than it holds never reaches a decoder.
    if (!PictureStructure::decodable(image->data)) return;
    const QByteArray data(reinterpret_cast<const char*>(image->data.data()), static_cast<qsizetype>(image->data.size()));
    // A picture that cannot be decoded is dropped here, before it could replace what the user has
    // on the clipboard.
    if (QImage::fromData(data).isNull()) return;
    pasteboard_.writeImage(*image, ClipboardPolicy::deviceExpiry);
    storeHandled(pasteboard_.changeCount());
    if (!hasImages_) {
        hasImages_ = true;
        emit changed();
    }
    hideChip();
    const auto text = "已同步來自 " + macWord().toStdString() + " 的圖片";
    showNote(text, text, false);
}

// --- Notes and teardown.

void ClipboardSharing::showNote(std::string text, std::string spoken, bool warning) {
    note_ = Note{std::move(text), std::move(spoken), warning, now()};
    announce(note_->spoken);
    // The timer of an earlier note would otherwise clear this one too soon.
    cancel(noteExpiry_);
    noteExpiry_ = main_->after(Seconds(ClipboardPolicy::noteLifetime), [weak = std::weak_ptr<ClipboardSharing*>(self_)] {
        if (auto self = weak.lock()) {
            (*self)->noteExpiry_.reset();
            (*self)->note_.reset();
            emit(*self)->changed();
        }
    });
    emit changed();
}

// Forgets everything learned from the ended session, including an awaited receipt and the counted
// sends. The switch and the handled count live in the preferences and survive, so contents already
// dealt with are not offered again in the next session.
void ClipboardSharing::reset() {
    hostClipboard_.reset();
    hostSupportsImages_ = false;
    subscribed_ = false;
    imageSubscribed_ = false;
    hasImages_ = false;
    sent_.reset();
    receiptChange_.reset();
    freshReceipt();
    hideChip();
    chipOnScreen_ = false;
    cancel(noteExpiry_);
    note_.reset();
    counted_.clear();
    emit changed();
}

} // namespace tovi
