#pragma once

#include <optional>

#include <QPointer>
#include <QQuickItem>

#include "video/CursorImage.h"
#include "video/VideoPicture.h"
#include "video/VideoStream.h"

namespace tovi {

class CursorSprite;

// The item that shows a `VideoStream`: the newest decoded picture, aspect-fit on black and
// converted on the GPU by our own scene-graph node (or on the CPU by the software scene graph),
// and the on-picture pointer sprite. It keeps no stream state of its own; the session owns the
// stream and hands it over (`HEVCDisplayView { stream: … }` in QML). Main thread, except
// `updatePaintNode` on the render thread while the main thread waits.
class HEVCDisplayView : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(tovi::VideoStream* stream READ stream WRITE setStream NOTIFY streamChanged)
public:
    explicit HEVCDisplayView(QQuickItem* parent = nullptr);
    ~HEVCDisplayView() override;

    VideoStream* stream() const { return stream_; }
    // The stream to draw (not owned; nothing is drawn after it is destroyed).
    void setStream(VideoStream* stream);

    // The aspect-fit rectangle of a picture inside `rect`; empty when either size is empty.
    static QRectF videoRect(const QRectF& rect, const QSizeF& videoSize);

    // Pointer sprite.
    void setCursorShape(const std::optional<CursorImage>& shape);
    void setPointer(std::optional<QPointF> pointer) { pointer_ = pointer; }
    std::optional<QPointF> pointer() const { return pointer_; }
    void placeCursor();
    QSizeF pointerVideoSize() const { return pointerVideoSize_; }
    CursorSprite* cursorSprite() const { return cursor_; }

Q_SIGNALS:
    void streamChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void releaseResources() override;

private:
    void videoSizeChanged(QSize size);

    QPointer<VideoStream> stream_;
    QMetaObject::Connection pictureConnection_, sizeConnection_, goneConnection_;
    CursorSprite* cursor_ = nullptr;
    std::optional<QPointF> pointer_;
    QSizeF pointerVideoSize_;
    bool streamReplaced_ = false; // read by the render thread while the main thread waits

    // Render thread.
    PictureRef shown_;
};

} // namespace tovi
