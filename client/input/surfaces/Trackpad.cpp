/*
 * Paints the pad in layers from back to front and keeps a child touch surface stretched over it.
 * Input is handled by that child; this item only draws, repainting when one of its two colours
 * changes.
 */
#include "input/surfaces/Trackpad.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "ToviPixelShape.h"

namespace tovi {
namespace {
constexpr double hintInset = 18;
} // namespace

Trackpad::Trackpad(QQuickItem* parent, std::shared_ptr<Scheduler> scheduler)
    : QQuickPaintedItem(parent), surface_(new TrackpadSurface(this, std::move(scheduler))) {
    // The clipped corners stay unpainted, so the item must be blended with what lies behind it.
    setOpaquePainting(false);
}

void Trackpad::setColor(const QColor& color) {
    // Setting the same colour again neither signals nor repaints, which also stops a binding from
    // looping.
    if (color == color_) return;
    color_ = color;
    emit colorsChanged();
    update();
}

void Trackpad::setHintColor(const QColor& color) {
    if (color == hintColor_) return;
    hintColor_ = color;
    emit colorsChanged();
    update();
}

void Trackpad::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickPaintedItem::geometryChange(now, before);
    // The surface is a child, so its rectangle starts at this item's own origin and only the size
    // matters.
    surface_->setGeometryFrom(QRectF(QPointF(0, 0), now.size()));
}

std::vector<QPointF> Trackpad::dotCentres(QSizeF size) {
    std::vector<QPointF> centres;
    // Starts half a pitch in: a width of 40 gives x = 9 and 27, as 45 falls outside. An empty size
    // gives no dots.
    for (double y = dotPitch / 2; y < size.height(); y += dotPitch) {
        for (double x = dotPitch / 2; x < size.width(); x += dotPitch) centres.emplace_back(x, y);
    }
    return centres;
}

void Trackpad::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    const ToviPixelShape shape{pixelUnit};
    // Fill, dots and hint are all cut to the pixel shape by this clip.
    painter->setClipPath(shape.path(bounds));
    painter->fillRect(bounds, color_);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, qRound(255 * 0.07)));
    for (const auto& c : dotCentres(bounds.size())) painter->drawEllipse(c, 1.0, 1.0);
    QFont font = painter->font();
    font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(hintColor_);
    painter->drawText(bounds.adjusted(hintInset, hintInset, -hintInset, -hintInset),
                      Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                      QStringLiteral("拖移游標 · 輕點一下 · 雙指捲動"));
    // The border follows the shape's edge itself, so the clip is lifted before it is drawn.
    painter->setClipping(false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.08)), 1));
    // Half a unit of inset keeps the one-unit-wide stroke inside the bounds instead of straddling
    // the edge.
    painter->drawPath(shape.inset(0.5).path(bounds)); // the inner border
}

} // namespace tovi
