/*
 * Keeps the latest image it was given and repaints it scaled to fit.
 */
#include "CallPictureItem.h"

#include <QPainter>

namespace tovi {

void CallPictureItem::setImage(const QImage& image) {
    const bool resized = image.size() != image_.size();
    image_ = image;
    if (resized) setImplicitSize(image_.width(), image_.height());
    emit imageChanged();
    update();
}

void CallPictureItem::paint(QPainter* painter) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    // A 640×480 image in a 400×400 item becomes 400×300, with 50 left above and below.
    const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image_);
}

} // namespace tovi
