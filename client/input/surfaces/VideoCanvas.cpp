/*
 * Turns zoom, 1:1 mode, video size and pan into the place of the picture. The setters store a
 * value and call relayout, which gathers the fields into a CanvasLayout::Input, keeps the result
 * in layout_, sizes the clipping area and the content from it, and emits layoutChanged, the notify
 * signal the properties share. A new input therefore needs both a field and a call to relayout.
 */
#include "input/surfaces/VideoCanvas.h"

#include <algorithm>

#include <QQuickWindow>

namespace tovi {

VideoCanvas::VideoCanvas(QQuickItem* parent) : QQuickItem(parent), area_(new QQuickItem(this)) { area_->setClip(true); }

void VideoCanvas::setContent(QQuickItem* item) {
    if (item == content_) return;
    content_ = item;
    if (item) item->setParentItem(area_);
    relayout();
}

void VideoCanvas::setZoom(double zoom) {
    zoom = std::clamp(zoom, 1.0, 4.0);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    // A fitted picture drops its pan, so a later zoom starts at the corner; this must precede
    // relayout, which reads both positions.
    if (zoom_ <= CanvasLayout::fittedZoom) resetPan();
    relayout();
}

void VideoCanvas::setActualPixels(bool on) {
    if (on == actualPixels_) return;
    actualPixels_ = on;
    // Pan survives leaving 1:1 while the picture is still zoomed in, for example at zoom 2.
    if (!on && zoom_ <= CanvasLayout::fittedZoom) resetPan();
    relayout();
}

void VideoCanvas::setVideoSize(QSizeF size) {
    if (size == videoSize_) return;
    videoSize_ = size;
    relayout();
}

void VideoCanvas::setHorizontal(double value) {
    horizontal_ = std::clamp(value, 0.0, 1.0);
    relayout();
}

void VideoCanvas::setVertical(double value) {
    vertical_ = std::clamp(value, 0.0, 1.0);
    relayout();
}

void VideoCanvas::setSourceKey(const QString& key) {
    if (key == sourceKey_) return;
    sourceKey_ = key;
    resetPan();
    relayout();
}

void VideoCanvas::setDisplayScale(double scale) {
    displayScale_ = scale;
    relayout();
}

double VideoCanvas::pixelsPerPoint() const {
    // The window's ratio wins over the set scale, and neither goes below 1: a scale of 0.5 without
    // a window gives 1.
    if (window()) return std::max(1.0, window()->effectiveDevicePixelRatio());
    return std::max(1.0, displayScale_);
}

void VideoCanvas::resetPan() {
    horizontal_ = 0;
    vertical_ = 0;
}

void VideoCanvas::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    relayout();
}

void VideoCanvas::relayout() {
    CanvasLayout::Input in;
    in.width = width();
    in.height = height();
    in.zoom = zoom_;
    in.actualPixels = actualPixels_;
    in.videoWidth = videoSize_.width();
    in.videoHeight = videoSize_.height();
    in.pixelsPerPoint = pixelsPerPoint();
    in.horizontal = horizontal_;
    in.vertical = vertical_;
    layout_ = CanvasLayout::of(in);
    area_->setSize({layout_.areaWidth, layout_.areaHeight});
    if (content_) {
        content_->setPosition({layout_.x, layout_.y});
        content_->setSize({layout_.contentWidth, layout_.contentHeight});
    }
    emit layoutChanged();
}

} // namespace tovi
