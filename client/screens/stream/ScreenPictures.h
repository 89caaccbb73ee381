#pragma once

// The window pictures and app icons the stream screen shows, copied from the session's caches on
// the main thread and handed to QML through an image provider ("image://tovi/…"), which may read
// them from a loader thread. Pictures are kept at card size, so a large one costs little.

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace tovi {

class ScreenPictures {
public:
    // Largest side kept, in pixels.
    static constexpr int keptSide = 256;

    // Kept as `image`; `source` names the picture it came from (its cache key), so a put of the
    // same picture again changes nothing. True when the kept picture changed.
    bool put(const QString& key, const QImage& image);
    void remove(const QString& key);
    QImage find(const QString& key) const;
    bool contains(const QString& key) const;
    // Raised by each change of the key's picture; 0 while there is none.
    std::uint64_t version(const QString& key) const;

private:
    struct Kept {
        QImage image;
        qint64 source = 0;
        std::uint64_t version = 0;
    };
    mutable std::mutex mutex_;
    std::map<QString, Kept> images_;
    std::uint64_t versions_ = 0;
};

// "image://tovi/<version>/<key>": the version changes with the key's picture so QML reloads it.
class ScreenImageProvider final : public QQuickImageProvider {
public:
    explicit ScreenImageProvider(std::shared_ptr<ScreenPictures> pictures);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<ScreenPictures> pictures_;
};

} // namespace tovi
