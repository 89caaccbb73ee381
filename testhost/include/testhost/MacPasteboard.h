#pragma once

// The stand-in Mac's pasteboard, shared by every session of one run, played by the Mac side's
// clipboard rules (ClipboardPolicy): a device's text becomes the pasteboard's (marked as the
// host's own, with the run's launch ID) and goes on to the other subscribed devices as sent; a
// copy on the Mac (a scenario's "pasteboard" action) goes to every subscribed device unless the
// rules skip it (marked, remote, the host's own, no text, empty, too long). Pictures travel the
// same way to the devices that subscribed to pictures: a copied picture goes to them all, a
// device's picture becomes the pasteboard's and goes to the others. Used on the sessions' queue
// only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tovi/color/ToviClipboardImage.h"
#include "tovi/core/Bytes.h"

namespace tovi::testhost {

class MacPasteboard {
public:
    struct Item {
        std::vector<std::string> types;
        std::optional<std::string> text;
        std::optional<std::string> ownMarker; // the value under the host's own type
        std::optional<ToviClipboardImage::Image> image;
    };
    using Deliver = std::function<void(const Bytes& payload)>;
    using Say = std::function<void(const std::string&)>;

    MacPasteboard(std::string launchID, Say say = {}) : launchID_(std::move(launchID)), say_(std::move(say)) {}

    // A device asked for the Mac's clipboard: it gets the current item (when the rules let it go)
    // and every later one. Subscribing again replaces the earlier delivery.
    void subscribe(int device, Deliver deliver);
    void unsubscribe(int device);
    bool subscribed(int device) const { return receivers_.count(device) != 0; }
    // Pictures, with a delivery of picture payloads; the current picture is not sent at once.
    void subscribeImages(int device, Deliver deliver);
    void unsubscribeImages(int device);

    // A copy on the Mac.
    void copy(Item item);
    // A device's clipboard payload that the rules accepted as `text`.
    void fromDevice(int device, const std::string& text, const Bytes& payload);
    // A device's picture payload, already decoded as `image`.
    void imageFromDevice(int device, ToviClipboardImage::Image image, const Bytes& payload);

    const Item& current() const { return item_; }
    std::int64_t changeCount() const { return changeCount_; }

private:
    void offer(const Deliver& deliver) const;

    std::string launchID_;
    Say say_;
    Item item_;
    std::int64_t changeCount_ = 0;
    std::optional<std::int64_t> ownChangeCount_;
    std::map<int, Deliver> receivers_;
    std::map<int, Deliver> imageReceivers_;
};

} // namespace tovi::testhost
