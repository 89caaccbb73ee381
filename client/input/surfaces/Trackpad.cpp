#include "input/surfaces/Trackpad.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace tovi {
namespace {
const QColor padColour(0x1f, 0x22, 0x2a);
const QColor mutedColour(0x8a, 0x90, 0x9c);
constexpr double hintInset = 18;
constexpr int cornerSteps = 3;
} // namespace

Trackpad::Trackpad(QQuickItem* parent, std::shared_ptr<Scheduler> scheduler)
    : QQuickPaintedItem(parent), surface_(new TrackpadSurface(this, std::move(scheduler))) {
    setOpaquePainting(false);
}

void Trackpad::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickPaintedItem::geometryChange(now, before);
    surface_->setGeometryFrom(QRectF(QPointF(0, 0), now.size()));
}

std::vector<QPointF> Trackpad::dotCentres(QSizeF size) {
    std::vector<QPointF> centres;
    for (double y = dotPitch / 2; y < size.height(); y += dotPitch) {
        for (double x = dotPitch / 2; x < size.width(); x += dotPitch) centres.emplace_back(x, y);
    }
    return centres;
}

QPainterPath Trackpad::pixelShape(const QRectF& r, double s) {
    // Each corner is a staircase of `cornerSteps` square steps of the unit.
    const int n = cornerSteps;
    const double L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
    QPainterPath path;
    path.moveTo(L + n * s, T);
    path.lineTo(R - n * s, T);
    for (int k = 1; k <= n; ++k) {
        path.lineTo(R - (n - k) * s, T + (k - 1) * s);
        path.lineTo(R - (n - k) * s, T + k * s);
    }
    path.lineTo(R, B - n * s);
    for (int k = 1; k <= n; ++k) {
        path.lineTo(R - (k - 1) * s, B - (n - k) * s);
        path.lineTo(R - k * s, B - (n - k) * s);
    }
    path.lineTo(L + n * s, B);
    for (int k = 1; k <= n; ++k) {
        path.lineTo(L + (n - k) * s, B - (k - 1) * s);
        path.lineTo(L + (n - k) * s, B - k * s);
    }
    path.lineTo(L, T + n * s);
    for (int k = 1; k <= n; ++k) {
        path.lineTo(L + (k - 1) * s, T + (n - k) * s);
        path.lineTo(L + k * s, T + (n - k) * s);
    }
    path.closeSubpath();
    return path;
}

void Trackpad::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    const QPainterPath shape = pixelShape(bounds, pixelUnit);
    painter->setClipPath(shape);
    painter->fillRect(bounds, padColour);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, qRound(255 * 0.07)));
    for (const auto& c : dotCentres(bounds.size())) painter->drawEllipse(c, 1.0, 1.0);
    QFont font = painter->font();
    font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(mutedColour);
    painter->drawText(bounds.adjusted(hintInset, hintInset, -hintInset, -hintInset),
                      Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                      QStringLiteral("拖移游標 · 輕點一下 · 雙指捲動"));
    painter->setClipping(false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.08)), 1));
    painter->drawPath(pixelShape(bounds.adjusted(0.5, 0.5, -0.5, -0.5), pixelUnit));
}

} // namespace tovi
