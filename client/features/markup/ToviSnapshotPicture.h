#pragma once

// QML `ToviSnapshotPicture`: the editor's picture fitted into the item with its aspect ratio kept,
// the strokes over exactly the shown picture, and the drags that draw them (mouse, pen or finger).

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "ToviSnapshotEditor.h"

namespace tovi {

class ToviSnapshotPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovi::ToviSnapshotEditor* editor READ editor WRITE setEditor NOTIFY editorChanged)
    // Where the picture is shown inside the item.
    Q_PROPERTY(QRectF pictureRect READ pictureRect NOTIFY pictureRectChanged)

public:
    explicit ToviSnapshotPicture(QQuickItem* parent = nullptr);

    ToviSnapshotEditor* editor() const { return editor_; }
    void setEditor(ToviSnapshotEditor* editor);
    QRectF pictureRect() const;

    void paint(QPainter* painter) override;

signals:
    void editorChanged();
    void pictureRectChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void point(QPointF at);

    QPointer<ToviSnapshotEditor> editor_;
    bool pressed_ = false;
};

} // namespace tovi
