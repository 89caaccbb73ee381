/*
 * Keeps a locked map of pictures shrunk to card size and serves them to QML by URL. The writer
 * puts a picture under a key and builds the URL from version(); the provider drops the version and
 * finds the picture by key, so a changed picture has a new URL and QML's cached one is passed
 * over.
 */
#include "screens/stream/ScreenPictures.h"

namespace tovi {

bool ScreenPictures::put(const QString& key, const QImage& image) {
    {
        std::lock_guard lock(mutex_);
        if (const auto found = images_.find(key); found != images_.end() && found->second.source == image.cacheKey())
            return false;
    }
    // Scaling runs outside the lock, so a loader thread calling find() does not wait for it. A
    // 1024 x 512 picture is kept as 256 x 128.
    QImage kept = image.width() > keptSide || image.height() > keptSide
                      ? image.scaled(keptSide, keptSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      : image;
    std::lock_guard lock(mutex_);
    // The source is the incoming image's cache key, not the scaled copy's, or the check above
    // would not recognise a repeat. The counter is shared by all keys, so a key removed and put
    // again gets a fresh version.
    images_[key] = Kept{std::move(kept), image.cacheKey(), ++versions_};
    return true;
}

std::uint64_t ScreenPictures::version(const QString& key) const {
    std::lock_guard lock(mutex_);
    const auto found = images_.find(key);
    return found == images_.end() ? 0 : found->second.version;
}

void ScreenPictures::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    images_.erase(key);
}

QImage ScreenPictures::find(const QString& key) const {
    std::lock_guard lock(mutex_);
    auto found = images_.find(key);
    return found == images_.end() ? QImage() : found->second.image;
}

bool ScreenPictures::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return images_.count(key) > 0;
}

ScreenImageProvider::ScreenImageProvider(std::shared_ptr<ScreenPictures> pictures)
    : QQuickImageProvider(QQuickImageProvider::Image), pictures_(std::move(pictures)) {}

QImage ScreenImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // Keys hold slashes themselves, so the cut is at the first one: "12/thumb/7" looks up
    // "thumb/7".
    const auto slash = id.indexOf('/');
    QImage image = slash < 0 ? QImage() : pictures_->find(id.mid(slash + 1));
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (size) *size = image.size();
    return image;
}

} // namespace tovi
