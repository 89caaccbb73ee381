/*
 * Plays the Mac's clipboard: it holds one item and a change count, and passes new content to
 * subscribed devices. Text from a local copy goes out only if ClipboardPolicy decides so, and a
 * picture without text goes to the picture subscribers. Content from a device is stored with the
 * own marker and its payload is forwarded unchanged. There is no lock, so calls must not overlap.
 */
#include "testhost/MacPasteboard.h"

#include "tovi/host/settings/ClipboardHostPolicy.h"

namespace tovi::testhost {

// A second subscription replaces the first for that device, and the current item is offered at
// once.
void MacPasteboard::subscribe(int device, Deliver deliver) {
    receivers_[device] = std::move(deliver);
    offer(receivers_[device]);
}

void MacPasteboard::unsubscribe(int device) {
    receivers_.erase(device);
    imageReceivers_.erase(device);
}

// Unlike subscribe(), this sends nothing for a picture copied earlier.
void MacPasteboard::subscribeImages(int device, Deliver deliver) { imageReceivers_[device] = std::move(deliver); }

void MacPasteboard::unsubscribeImages(int device) { imageReceivers_.erase(device); }

void MacPasteboard::offer(const Deliver& deliver) const {
    if (changeCount_ == 0 || !deliver) return; // nothing copied yet
    const auto decision = ClipboardPolicy::hostDecides(
        item_.types, changeCount_, ownChangeCount_, launchID_, [this] { return item_.ownMarker; },
        [this] { return item_.text; });
    if (const auto* send = std::get_if<ClipboardPolicy::HostDecision::Send>(&decision.value)) {
        deliver(send->payload);
    } else if (say_) {
        // Relies on the decision being a Skip whenever it is not a Send; std::get would throw on
        // anything else.
        const auto reason = std::get<ClipboardPolicy::HostDecision::Skip>(decision.value).reason;
        say_("clipboard: not sent (" +
             std::string(ClipboardPolicy::wireNames(reason)[static_cast<std::size_t>(reason)]) + ")");
    }
}

void MacPasteboard::copy(Item item) {
    item_ = std::move(item);
    ++changeCount_;
    if (!item_.text && item_.image) {
        // A picture alone: it goes to the picture subscribers.
        const auto payload = ToviClipboardImage::encode(item_.image->format, item_.image->data, ToviClipboardImage::maxHostBytes);
        if (!payload) {
            if (say_) say_("clipboard: picture not sent (tooLong)");
            return;
        }
        for (const auto& [device, deliver] : imageReceivers_) deliver(*payload);
        return;
    }
    for (const auto& [device, deliver] : receivers_) offer(deliver);
}

void MacPasteboard::imageFromDevice(int device, ToviClipboardImage::Image image, const Bytes& payload) {
    const auto type = std::string(ToviClipboardImage::utTypeIdentifier(image.format));
    item_ = Item{{type, std::string(ClipboardPolicy::ownType)}, std::nullopt, launchID_, std::move(image)};
    // Both counts become equal, say 5, marking the current item as one the pasteboard wrote
    // itself. The next copy() moves only changeCount_ to 6, and they differ again.
    ownChangeCount_ = ++changeCount_;
    std::vector<int> everyone;
    for (const auto& [id, deliver] : imageReceivers_) everyone.push_back(id);
    // The index operator would insert an empty receiver for an unknown id, so this depends on
    // forward() choosing from the ids it was given.
    for (const auto id : ClipboardPolicy::forward(everyone, device)) imageReceivers_[id](payload);
}

void MacPasteboard::fromDevice(int device, const std::string& text, const Bytes& payload) {
    item_ = Item{{"public.utf8-plain-text", std::string(ClipboardPolicy::ownType)}, text, launchID_, std::nullopt};
    ownChangeCount_ = ++changeCount_;
    // The other devices get what this one sent; the Mac's own watch skips its own write.
    std::vector<int> everyone;
    for (const auto& [id, deliver] : receivers_) everyone.push_back(id);
    for (const auto id : ClipboardPolicy::forward(everyone, device)) receivers_[id](payload);
}

} // namespace tovi::testhost
