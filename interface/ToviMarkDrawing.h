#pragma once

// How annotation marks look over a picture of any size, and whether a point touches one.
// Positions are fractions of the area; line widths and text grow with the area's shorter side
// measured against 320 points (never below that scale). Drawing and the hit test share one path
// builder. Pure functions; main thread (they use the GUI font machinery).

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <vector>

#include "tovi/annotation/ToviInkMark.h"

class QPainter;

namespace tovi::ToviMarkDrawing {

// s = max(1, min(width, height) / 320).
double scale(QSizeF size);
QColor inkColor(ToviInkMark::Ink ink);
// Stroke width and opacity of a non-text mark.
double lineWidth(ToviInkMark::Tool tool, double s);
double opacity(ToviInkMark::Tool tool);
// The bold font of text marks at 7 × s points.
QFont textFont(double s);
// The geometry of a non-text mark: a rectangle spanned by the first and last points, else the
// polyline of the points; an arrow adds two barbs at its end.
QPainterPath path(const ToviInkMark& mark, QSizeF size);
// Draws the marks in order, later over earlier; marks without points are skipped.
void draw(QPainter& painter, const std::vector<ToviInkMark>& marks, QSizeF size);
// Whether `point` (in the area's coordinates, origin top-left) touches the mark.
bool hit(const ToviInkMark& mark, QPointF point, QSizeF size);

} // namespace tovi::ToviMarkDrawing
