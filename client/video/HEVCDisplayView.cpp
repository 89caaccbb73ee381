#include "video/HEVCDisplayView.h"

#include <array>
#include <utility>

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGSimpleRectNode>
#include <QSGTransformNode>

#include "video/CursorSprite.h"
#include "video/PictureConverter.h"
#include "video/VideoNode.h"

namespace tovi {

namespace {

// The root of the view's scene: black where the picture does not reach, then the picture. The
// black is opaque and lies only beside an opaque picture (under the whole view while there is
// none, or the picture has alpha), so a software rasteriser shades every pixel once, not twice.
// An (identity) transform node, not a plain one: the software scene graph places a node added
// later by the state it keeps for its parent, and keeps none for plain nodes, so a picture node
// added under one would be drawn at the window's origin, unclipped, over the screen's bar.
class ViewNode final : public QSGTransformNode {
public:
    std::array<QSGSimpleRectNode*, 2> bars{};
    VideoNode* video = nullptr;
    QSGImageNode* image = nullptr;

    void placeBars(const QRectF& bounds, const QRectF& picture) {
        std::array<QRectF, 2> rects{bounds, QRectF()};
        if (!picture.isEmpty()) {
            if (picture.width() < bounds.width()) // bars at the sides
                rects = {QRectF(QPointF(bounds.left(), bounds.top()), QPointF(picture.left(), bounds.bottom())),
                         QRectF(QPointF(picture.right(), bounds.top()), QPointF(bounds.right(), bounds.bottom()))};
            else // bars above and below
                rects = {QRectF(QPointF(bounds.left(), bounds.top()), QPointF(bounds.right(), picture.top())),
                         QRectF(QPointF(bounds.left(), picture.bottom()), QPointF(bounds.right(), bounds.bottom()))};
        }
        for (std::size_t i = 0; i < bars.size(); ++i)
            if (bars[i]->rect() != rects[i])
                bars[i]->setRect(rects[i]);
    }
};

} // namespace

HEVCDisplayView::HEVCDisplayView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    cursor_ = new CursorSprite(this);
}

HEVCDisplayView::~HEVCDisplayView() = default;

void HEVCDisplayView::setStream(VideoStream* stream) {
    if (stream == stream_)
        return;
    for (auto* connection : {&pictureConnection_, &sizeConnection_, &goneConnection_})
        disconnect(*connection);
    stream_ = stream;
    if (stream) {
        // A frame for every new picture, none for one a frame already took: on a software
        // rasteriser a frame costs as much as its picture.
        pictureConnection_ = connect(stream, &VideoStream::pictureReady, this, [this] {
            if (stream_ && stream_->hasNews())
                update();
        });
        sizeConnection_ = connect(stream, &VideoStream::videoSizeChanged, this, &HEVCDisplayView::videoSizeChanged);
        goneConnection_ = connect(stream, &QObject::destroyed, this, [this] {
            streamReplaced_ = true;
            videoSizeChanged(QSize());
            update();
        });
    }
    streamReplaced_ = true;
    videoSizeChanged(stream ? stream->videoSize() : QSize());
    update();
    Q_EMIT streamChanged();
}

void HEVCDisplayView::videoSizeChanged(QSize size) {
    pointerVideoSize_ = size;
    placeCursor();
}

QRectF HEVCDisplayView::videoRect(const QRectF& rect, const QSizeF& videoSize) {
    if (videoSize.width() <= 0 || videoSize.height() <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return {};
    const qreal scale = std::min(rect.width() / videoSize.width(), rect.height() / videoSize.height());
    const QSizeF scaled = videoSize * scale;
    return {rect.x() + (rect.width() - scaled.width()) * 0.5, rect.y() + (rect.height() - scaled.height()) * 0.5,
            scaled.width(), scaled.height()};
}

void HEVCDisplayView::setCursorShape(const std::optional<CursorImage>& shape) {
    cursor_->setShape(shape);
    placeCursor();
}

void HEVCDisplayView::placeCursor() {
    const QRectF picture = videoRect(QRectF(0, 0, width(), height()), pointerVideoSize_);
    if (!pointer_ || picture.width() <= 0 || picture.height() <= 0) {
        cursor_->setVisible(false);
        return;
    }
    const qreal x = std::clamp(pointer_->x(), 0.0, 1.0);
    const qreal y = std::clamp(pointer_->y(), 0.0, 1.0);
    cursor_->placeAt(QPointF(picture.x() + picture.width() * x, picture.y() + picture.height() * y));
    cursor_->setVisible(true);
}

void HEVCDisplayView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    placeCursor();
    update();
}

// --- Render thread (the GUI thread is blocked while this runs)

QSGNode* HEVCDisplayView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    QQuickWindow* window = this->window();
    auto* root = static_cast<ViewNode*>(old);
    if (!root) {
        root = new ViewNode;
        for (auto*& bar : root->bars) {
            bar = new QSGSimpleRectNode(QRectF(), Qt::black);
            root->appendChildNode(bar);
        }
    }
    const QRectF bounds = boundingRect();

    VideoStream* stream = stream_.data();
    const bool blanked = stream && stream->takeBlank();
    if (std::exchange(streamReplaced_, false) || !stream || blanked)
        shown_.reset();
    PictureRef fresh = stream ? stream->takePicture() : nullptr;
    if (fresh)
        shown_ = fresh;

    auto removeVideo = [root] {
        if (root->video) {
            root->removeChildNode(root->video);
            delete root->video;
            root->video = nullptr;
        }
    };
    auto removeImage = [root] {
        if (root->image) {
            root->removeChildNode(root->image);
            delete root->image;
            root->image = nullptr;
        }
    };
    if (!shown_) {
        removeVideo();
        removeImage();
        root->placeBars(bounds, {});
        return root;
    }
    const QRectF target = videoRect(bounds, shown_->size);
    // A picture with alpha is drawn over black; an opaque one needs black only beside it.
    root->placeBars(bounds, shown_->hasAlpha ? QRectF() : target);
    QSGRendererInterface* renderer = window->rendererInterface();
    QRhi* rhi = nullptr;
    if (renderer->graphicsApi() != QSGRendererInterface::Software)
        rhi = static_cast<QRhi*>(renderer->getResource(window, QSGRendererInterface::RhiResource));
    bool drawn = false;
    if (VideoNode::canDraw(rhi, *shown_)) {
        const bool created = !root->video;
        if (created) {
            removeImage();
            root->video = new VideoNode;
            root->appendChildNode(root->video);
        }
        drawn = !(fresh || created) || root->video->setPicture(rhi, shown_);
        if (drawn)
            root->video->setRect(target);
        else
            removeVideo();
    }
    if (!drawn) {
        // Software scene graph (or textures this RHI cannot make): a converted BGRA texture, made
        // at the size it is shown (a large picture costs its shown pixels only).
        if (fresh || !root->image) {
            const QSize shownPixels = (target.size() * window->effectiveDevicePixelRatio()).toSize();
            const QImage image = PictureConverter::toImage(*shown_, shownPixels);
            if (image.isNull()) {
                removeImage();
                root->placeBars(bounds, {});
                return root;
            }
            QSGTexture* texture = window->createTextureFromImage(image);
            if (!root->image) {
                // The texture goes in before the node joins the tree; the software renderer
                // reads it at once.
                root->image = window->createImageNode();
                root->image->setOwnsTexture(true);
                root->image->setFiltering(QSGTexture::Linear);
                root->image->setTexture(texture);
                root->image->setRect(target);
                root->appendChildNode(root->image);
            } else {
                root->image->setTexture(texture);
            }
        }
        root->image->setRect(target);
    }
    return root;
}

void HEVCDisplayView::releaseResources() {
    shown_.reset();
}

} // namespace tovi
