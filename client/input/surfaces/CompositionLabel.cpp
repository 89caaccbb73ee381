/*
 * Measures and paints a rounded, slightly translucent text box that starts hidden and accepts no
 * mouse buttons.
 */
#include "input/surfaces/CompositionLabel.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace tovi {

CompositionLabel::CompositionLabel(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setVisible(false);
    setZ(1);
}

QFont CompositionLabel::font() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(20);
    return font;
}

// Uses the same font, insets and word wrap as paint, so an item given this size wraps the text as
// measured. The height of 1e6 leaves the number of lines open, and the font's height is the least,
// so empty text still gets one line.
QSizeF CompositionLabel::fitting(const QString& text, double widest) {
    const QFontMetricsF metrics(font());
    const QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(0.0, widest - 2 * insetX), 1e6),
                                            Qt::TextWordWrap, text);
    return {box.width() + 2 * insetX, std::max(box.height(), metrics.height()) + 2 * insetY};
}

// Only repaints; the item's size stays as it was.
void CompositionLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void CompositionLabel::paint(QPainter* painter) {
    const QPalette palette = QGuiApplication::palette();
    QColor background = palette.color(QPalette::Window);
    background.setAlphaF(0.92f);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRoundedRect(QRectF(0, 0, width(), height()), 8, 8);
    painter->setFont(font());
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(QRectF(insetX, insetY, width() - 2 * insetX, height() - 2 * insetY), Qt::TextWordWrap, text_);
}

} // namespace tovi
