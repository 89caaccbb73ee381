/*
 * Draws text once into an image at its natural size and lets paint() do nothing but enlarge that
 * image. A change of text, font, colour or factor goes through changed(), which rebuilds the
 * image, derives the implicit size from it, then signals and schedules a repaint.
 */
#include "ToviPixelTextItem.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextLayout>

namespace tovi {

ToviPixelTextItem::ToviPixelTextItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void ToviPixelTextItem::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        changed();
    }
}

void ToviPixelTextItem::setFont(const QFont& font) {
    if (font != font_) {
        font_ = font;
        changed();
    }
}

void ToviPixelTextItem::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        changed();
    }
}

void ToviPixelTextItem::setFactor(int factor) {
    // Clamped before the comparison, so setting 0 while the factor is 1 counts as no change.
    factor = std::max(1, factor);
    if (factor != factor_) {
        factor_ = factor;
        changed();
    }
}

void ToviPixelTextItem::changed() {
    // The image comes first because the implicit size is taken from it, and both are current when
    // textChanged is emitted. Empty text gives a null image and an implicit size of 0 by 0.
    glyphs_ = glyphs(text_, font_, color_);
    setImplicitSize(glyphs_.width() * factor_, glyphs_.height() * factor_);
    emit textChanged();
    update();
}

QImage ToviPixelTextItem::glyphs(const QString& text, const QFont& font, const QColor& color) {
    if (text.isEmpty())
        return {};
    QString shown = text;
    // QTextLayout does not break lines at "\n", only at the Unicode line separator.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    qreal height = 0, width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e6); // no wrapping: a line ends at a line break only
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    // Rounded up so the last partly covered pixel is kept: a width of 30.2 becomes 31.
    const QSize size(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setPen(color);
    layout.draw(&painter, QPointF(0, 0));
    return image;
}

void ToviPixelTextItem::paint(QPainter* painter) {
    if (glyphs_.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The target follows the glyph image, not the item's size: 40 by 12 at factor 3 covers 120 by
    // 36.
    painter->drawImage(QRectF(0, 0, glyphs_.width() * factor_, glyphs_.height() * factor_), glyphs_);
}

} // namespace tovi
