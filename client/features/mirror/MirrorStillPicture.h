#pragma once

// Draws the receiver's newest image still (PNG or JPEG) fitted into the item, centred, its
// aspect kept. HEVC stills go to the display view instead.

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tovi {

class MirrorReceiverModel;

class MirrorStillPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* receiver READ receiver WRITE setReceiver NOTIFY receiverChanged)
    // An image still is there to draw.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    explicit MirrorStillPicture(QQuickItem* parent = nullptr);
    QObject* receiver() const;
    void setReceiver(QObject* receiver);
    bool shown() const;
    void paint(QPainter* painter) override;

signals:
    void receiverChanged();
    void shownChanged();

private:
    QPointer<MirrorReceiverModel> receiver_;
};

} // namespace tovi
