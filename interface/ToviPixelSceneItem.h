#pragma once

// QML `ToviPixelScene`: the pixel-art illustration, filling the item, snapped to device pixels.

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class ToviPixelSceneItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ToviPixelScene)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    explicit ToviPixelSceneItem(QQuickItem* parent = nullptr);

    bool dark() const { return dark_; }
    void setDark(bool dark);

    void paint(QPainter* painter) override;

signals:
    void darkChanged();

private:
    bool dark_ = false;
};

} // namespace tovi
