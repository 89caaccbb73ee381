/*
 * Ties a receiver model's stillChanged to a repaint and to shownChanged, while shown and paint
 * read the model's current still each time, so no copy of the picture is kept here that could go
 * stale.
 */
#include "MirrorStillPicture.h"

#include <QPainter>

#include "MirrorReceiverModel.h"

namespace tovi {

MirrorStillPicture::MirrorStillPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {}

QObject* MirrorStillPicture::receiver() const { return receiver_.data(); }

void MirrorStillPicture::setReceiver(QObject* receiver) {
    // An object of any other type casts to null, which clears the receiver.
    auto* model = qobject_cast<MirrorReceiverModel*>(receiver);
    if (model == receiver_) return;
    if (receiver_) disconnect(receiver_, nullptr, this, nullptr);
    receiver_ = model;
    if (model)
        connect(model, &MirrorReceiverModel::stillChanged, this, [this] {
            update();
            emit shownChanged();
        });
    update();
    emit receiverChanged();
    emit shownChanged();
}

bool MirrorStillPicture::shown() const { return receiver_ && !receiver_->still().isNull(); }

void MirrorStillPicture::paint(QPainter* painter) {
    if (!receiver_) return;
    const QImage image = receiver_->still();
    if (image.isNull() || width() <= 0 || height() <= 0) return;
    // A 1280x720 still in a 400x400 item becomes 400x225, drawn 87.5 below the top edge.
    const QSizeF fitted = QSizeF(image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}

} // namespace tovi
