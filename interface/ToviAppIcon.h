#pragma once

// The app's icon: the logo mark in ink on a mint pixel panel, the kit's light scheme. One drawing on
// a 64-unit square, painted at any pixel size for the icon theme's PNGs and written out as SVG.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <vector>

namespace tovi::ToviAppIcon {

inline constexpr double canvas = 64;

struct Layer {
    QPainterPath path;
    QColor color;
    double stroke = 0; // 0: the path is filled; otherwise its stroke width, round caps and joins
};

// The drawing's layers, bottom first, in canvas units.
std::vector<Layer> layers();

// The icon painted at `size` × `size` pixels on a transparent ground.
QImage image(int size);

// The same drawing as a standalone SVG document.
QByteArray svg();

} // namespace tovi::ToviAppIcon
