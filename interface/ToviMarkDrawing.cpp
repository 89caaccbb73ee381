/*
 * Turns annotation marks, whose points are fractions of an area, into painted shapes and answers
 * whether a point touches one. draw and hit scale points by the same size and take line geometry
 * from path, so what is seen and what can be touched stay aligned. Text marks bypass path in both:
 * they are placed from their first point and use the font from textFont.
 */
#include "ToviMarkDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QString>

#include <algorithm>
#include <cmath>

namespace tovi::ToviMarkDrawing {
namespace {

using Tool = ToviInkMark::Tool;

QPointF scaled(const ToviInkPoint& p, QSizeF size) { return {p.x * size.width(), p.y * size.height()}; }

QPen strokePen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

double scale(QSizeF size) { return std::max(1.0, std::min(size.width(), size.height()) / 320.0); }

QColor inkColor(ToviInkMark::Ink ink) {
    switch (ink) {
    case ToviInkMark::Ink::red: return QColor(Qt::red);
    case ToviInkMark::Ink::yellow: return QColor(Qt::yellow);
    case ToviInkMark::Ink::green: return QColor(Qt::green);
    case ToviInkMark::Ink::blue: return QColor(Qt::blue);
    case ToviInkMark::Ink::white: return QColor(Qt::white);
    }
    // Reached only by a value outside the enumerators, which a cast can produce.
    return QColor(Qt::red);
}

double lineWidth(Tool tool, double s) { return tool == Tool::highlighter ? 6 * s : 1.3 * s; }
double opacity(Tool tool) { return tool == Tool::highlighter ? 0.4 : 1.0; }

QFont textFont(double s) {
    QFont font;
    font.setBold(true);
    // The pixel size must be above zero, hence the lower bound of 1. At s = 1.5 the product 10.5
    // rounds to 11.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(7 * s))));
    return font;
}

QPainterPath path(const ToviInkMark& mark, QSizeF size) {
    QPainterPath out;
    if (mark.points.empty()) return out;
    const QPointF first = scaled(mark.points.front(), size);
    const QPointF last = scaled(mark.points.back(), size);
    if (mark.tool == Tool::rectangle) {
        // The first point may be any corner: min finds the top left, and abs keeps width and
        // height from going negative.
        out.addRect(QRectF(std::min(first.x(), last.x()), std::min(first.y(), last.y()), std::abs(last.x() - first.x()),
                           std::abs(last.y() - first.y())));
        return out;
    }
    out.moveTo(first);
    for (std::size_t i = 1; i < mark.points.size(); ++i) out.lineTo(scaled(mark.points[i], size));
    if (mark.tool == Tool::arrow) {
        const double theta = std::atan2(last.y() - first.y(), last.x() - first.x());
        const double length = std::hypot(last.x() - first.x(), last.y() - first.y());
        // The barb is 3.5 % of the shorter side but at least 10, then capped at 40 % of the
        // distance from first to last point. On a 400 × 300 area that is 10.5, yet an arrow 20
        // long gets 8.
        const double barb =
            std::min(std::max(0.035 * std::min(size.width(), size.height()), 10.0), 0.4 * length);
        // The barbs run back from the tip, half a radian (about 29°) to either side of the
        // straight line from first to last point, whatever bends lie between.
        for (const double side : {-0.5, 0.5}) {
            out.moveTo(last);
            out.lineTo(last - barb * QPointF(std::cos(theta + side), std::sin(theta + side)));
        }
    }
    return out;
}

void draw(QPainter& painter, const std::vector<ToviInkMark>& marks, QSizeF size) {
    if (marks.empty()) return;
    const double s = scale(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& mark : marks) {
        if (mark.points.empty()) continue;
        const QPointF anchor = scaled(mark.points.front(), size);
        QColor color = inkColor(mark.ink);
        if (mark.tool == Tool::text) {
            painter.setPen(color);
            painter.setFont(textFont(s));
            const QFontMetricsF metrics(painter.font());
            painter.drawText(anchor + QPointF(0, metrics.ascent()), QString::fromStdString(mark.text));
            continue;
        }
        const double width = lineWidth(mark.tool, s);
        color.setAlphaF(opacity(mark.tool));
        // A single point has no extent to stroke, so a dot as wide as the line stands in for it.
        if (mark.points.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(anchor, width / 2, width / 2);
            continue;
        }
        painter.setPen(strokePen(color, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path(mark, size));
    }
    painter.restore();
}

bool hit(const ToviInkMark& mark, QPointF point, QSizeF size) {
    if (mark.points.empty()) return false;
    const double s = scale(size);
    const QPointF anchor = scaled(mark.points.front(), size);
    if (mark.tool == Tool::text) {
        const QFontMetricsF metrics(textFont(s));
        const QRectF box(anchor, QSizeF(metrics.horizontalAdvance(QString::fromStdString(mark.text)), 9 * s));
        // The box is 9 * s high from the first point down; the margin of 5 on each side does not
        // grow with the scale.
        return box.adjusted(-5, -5, 5, 5).contains(point);
    }
    // This fixed radius round the first point also makes single-point marks touchable, whose path
    // has no length.
    if (std::hypot(point.x() - anchor.x(), point.y() - anchor.y()) < 8) return true;
    QPainterPathStroker stroker;
    // The touch band is at least 16 across, so 8 to each side of the line, however thin it is
    // drawn. A rectangle is hit along its edges, not in the middle of a large one.
    stroker.setWidth(std::max(7 * s, 16.0));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    QPainterPath outline = stroker.createStroke(path(mark, size));
    // With the odd-even rule, places where the outline overlaps itself would count as outside.
    outline.setFillRule(Qt::WindingFill);
    return outline.contains(point);
}

} // namespace tovi::ToviMarkDrawing
