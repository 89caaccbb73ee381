/*
 * Shows an editor's picture with its strokes and feeds mouse drags back to it as points. The
 * fitted rectangle is the shared measure: painting places the picture and strokes by it, and input
 * is converted with it, so a line appears where it was drawn. New points reach the screen through
 * the editor's change signal, which schedules a repaint.
 */
#include "ToviSnapshotPicture.h"

#include <QPainter>

namespace tovi {

ToviSnapshotPicture::ToviSnapshotPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
}

void ToviSnapshotPicture::setEditor(ToviSnapshotEditor* editor) {
    if (editor_ == editor) return;
    // Without this, the editor left behind would go on repainting this item.
    if (editor_) disconnect(editor_, nullptr, this, nullptr);
    editor_ = editor;
    if (editor_) connect(editor_, &ToviSnapshotEditor::changed, this, [this] { update(); });
    emit editorChanged();
    // The rectangle follows from the editor's image size, so it may differ with a new editor even
    // when the item keeps its own size.
    emit pictureRectChanged();
    update();
}

QRectF ToviSnapshotPicture::pictureRect() const {
    if (!editor_ || editor_->imageSize().isEmpty() || width() <= 0 || height() <= 0) return {};
    // A 1600 by 900 picture in an 800 by 600 item is shown at 800 by 450, and centring puts its
    // corner at (0, 75).
    const QSizeF shown = editor_->imageSize().scaled(size(), Qt::KeepAspectRatio);
    return {(width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height()};
}

void ToviSnapshotPicture::paint(QPainter* painter) {
    const QRectF rect = pictureRect();
    if (!editor_ || rect.isEmpty()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawImage(rect, editor_->image());
    // Strokes are drawn from the origin, so the origin moves to the picture's corner; the image
    // above is placed by the rectangle and must be drawn before this.
    painter->translate(rect.topLeft());
    QPen pen(QColor(Qt::red), ToviSnapshotEditor::lineWidth(rect.width()), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter->setPen(pen);
    painter->drawPath(ToviSnapshotEditor::draw(editor_->allStrokes(), rect.size()));
}

void ToviSnapshotPicture::point(QPointF at) {
    const QRectF rect = pictureRect();
    // Taking off the corner turns an item position into a picture position: with the corner at (0,
    // 75), a press at (200, 300) becomes (200, 225).
    if (editor_ && !rect.isEmpty()) editor_->addPoint(at - rect.topLeft(), rect.size());
}

void ToviSnapshotPicture::mousePressEvent(QMouseEvent* event) {
    // Only a press on the picture starts a stroke; later points are clamped to its edges.
    if (!pictureRect().contains(event->position())) return event->ignore();
    pressed_ = true;
    point(event->position());
    event->accept();
}

void ToviSnapshotPicture::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_) point(event->position());
}

void ToviSnapshotPicture::mouseReleaseEvent(QMouseEvent* event) {
    // A release whose press missed the picture must not end a stroke, as that would add an empty
    // one to the undo list.
    if (!pressed_) return;
    pressed_ = false;
    if (editor_) editor_->endStroke();
    event->accept();
}

void ToviSnapshotPicture::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickPaintedItem::geometryChange(now, before);
    emit pictureRectChanged();
}

} // namespace tovi
