#pragma once

// The desktop clipboard (the CLIPBOARD selection on X11, the Wayland clipboard; never the
// primary selection) behind DevicePasteboard. The change count starts at the launch's wall time
// in milliseconds and grows by one per change, so a count stored by an earlier run never names
// what is on the clipboard now.

#include <QObject>
#include <QTimer>

#include "clipboard/DevicePasteboard.h"

class QClipboard;

namespace tovi {

class QtPasteboard final : public QObject, public DevicePasteboard {
    Q_OBJECT
public:
    explicit QtPasteboard(QObject* parent = nullptr);

    std::int64_t changeCount() const override { return changeCount_; }
    bool hasStrings() const override;
    bool hasImages() const override;
    std::vector<std::string> strings() const override;
    std::optional<Bytes> imageBytes() const override;
    void writeText(const std::string& text, double lifetime) override;
    void writeImage(const ToviClipboardImage::Image& image, double lifetime) override;

private:
    void changed();
    void expireAfter(double lifetime);

    QClipboard* clipboard_;
    std::int64_t changeCount_;
    bool writing_ = false;
    std::int64_t written_ = -1; // the count of this app's last write
    QTimer expiry_;
};

} // namespace tovi
