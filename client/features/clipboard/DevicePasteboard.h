#pragma once

// The device's clipboard as clipboard sharing needs it: a change count, whether it holds text or
// a picture, what a user's paste reads, and writing what came from the Mac (a local item that
// expires). Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tovi/color/ToviClipboardImage.h"
#include "tovi/core/Bytes.h"

namespace tovi {

class DevicePasteboard {
public:
    virtual ~DevicePasteboard() = default;
    // Grows whenever the contents change, by anyone (this app's own writes included).
    virtual std::int64_t changeCount() const = 0;
    virtual bool hasStrings() const = 0;
    virtual bool hasImages() const = 0;
    // Read only for a user's paste.
    virtual std::vector<std::string> strings() const = 0;
    // The picture as its file's bytes (PNG or JPEG as offered, else drawn to PNG), or nothing.
    virtual std::optional<Bytes> imageBytes() const = 0;
    // Replace the contents; the item is removed after `lifetime` seconds unless replaced meanwhile.
    virtual void writeText(const std::string& text, double lifetime) = 0;
    virtual void writeImage(const ToviClipboardImage::Image& image, double lifetime) = 0;

    // Someone else changed the contents (not this app's writes).
    std::function<void()> changedElsewhere = [] {};
};

} // namespace tovi
