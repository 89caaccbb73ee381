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

    void put(const QString& key, const QImage& image);
    void remove(const QString& key);
    QImage find(const QString& key) const;
    bool contains(const QString& key) const;

private:
    mutable std::mutex mutex_;
    std::map<QString, QImage> images_;
};

// "image://tovi/<serial>/<key>": the serial changes with every new picture so QML reloads it.
class ScreenImageProvider final : public QQuickImageProvider {
public:
    explicit ScreenImageProvider(std::shared_ptr<ScreenPictures> pictures);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<ScreenPictures> pictures_;
};

} // namespace tovi
