/*
 * Paints the illustration as plain rectangles in the order fills returns them, later ones covering
 * earlier ones. The layout is worked out anew at each paint from the item's size and the window's
 * pixel ratio.
 */
#include "ToviPixelSceneItem.h"

#include "ToviPixelScene.h"

#include <QPainter>
#include <QQuickWindow>

namespace tovi {

ToviPixelSceneItem::ToviPixelSceneItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void ToviPixelSceneItem::setDark(bool dark) {
    if (dark != dark_) {
        dark_ = dark;
        emit darkChanged();
        update();
    }
}

void ToviPixelSceneItem::paint(QPainter* painter) {
    const ColorScheme scheme = dark_ ? ColorScheme::dark : ColorScheme::light;
    // Without a window there is no ratio to ask for, so one device pixel per point is assumed.
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const ToviPixelScene::Fill& fill : ToviPixelScene::fills(width(), height(), scale, scheme)) {
        painter->fillRect(fill.rect, fill.color);
    }
}

} // namespace tovi
