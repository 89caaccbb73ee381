#pragma once

// The peer's camera picture in the call panel: drawn whole, its aspect ratio kept, centred in
// the item (the panel sizes the item to the picture's fitted width).

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class CallPictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    explicit CallPictureItem(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}

    QImage image() const { return image_; }
    void setImage(const QImage& image);
    void paint(QPainter* painter) override;

signals:
    void imageChanged();

private:
    QImage image_;
};

} // namespace tovi
