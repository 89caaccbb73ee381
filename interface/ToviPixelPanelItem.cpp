/*
 * Paints a framed panel by filling four stepped shapes over one another. The setters pass through
 * changed, which signals and repaints, and they do so only when the stored value differs.
 */
#include "ToviPixelPanelItem.h"

#include "ToviPixelShape.h"

#include <QPainter>

namespace tovi {

ToviPixelPanelItem::ToviPixelPanelItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ToviPixelPanelItem::changed() {
    emit panelChanged();
    update();
}

QString ToviPixelPanelItem::tone() const {
    const std::string_view name = ToviTones::name(tone_);
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

void ToviPixelPanelItem::setTone(const QString& tone) {
    // An unknown name keeps paper: a typo shows a plain panel rather than nothing.
    const ToviTone next = ToviTones::named(tone.toStdString()).value_or(ToviTone::paper);
    // Compared after the fallback, so going from one unknown name to another sends no signal.
    if (next != tone_) {
        tone_ = next;
        changed();
    }
}

void ToviPixelPanelItem::setUnit(double unit) {
    if (unit != unit_) {
        unit_ = unit;
        changed();
    }
}

void ToviPixelPanelItem::setDark(bool dark) {
    if (dark != dark_) {
        dark_ = dark;
        changed();
    }
}

void ToviPixelPanelItem::paint(QPainter* painter) {
    const ColorScheme scheme = dark_ ? ColorScheme::dark : ColorScheme::light;
    const QRectF bounds(0, 0, width(), height());
    const ToviPixelShape shape{unit_, 0};
    QColor faint = ToviStyle::line(scheme);
    faint.setAlphaF(0.4f);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The order matters: these are full areas, not rings, each covering the middle of the one
    // before. Insets of 0, 1, 3 and 5 leave bands 1, 2 and 2 wide.
    painter->fillPath(shape.path(bounds), faint);
    painter->fillPath(shape.inset(1).path(bounds), ToviStyle::rim(scheme));
    painter->fillPath(shape.inset(3).path(bounds), ToviStyle::line(scheme));
    painter->fillPath(shape.inset(5).path(bounds), ToviTones::color(tone_, scheme));
}

} // namespace tovi
