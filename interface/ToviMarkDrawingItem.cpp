/*
 * Converts annotation marks to and from QML value maps and paints the list given to the item.
 * Setting the list keeps two forms of it: the maps as given, which the property returns and hits
 * indexes, and the parsed marks, which paint uses. Painting and hit testing both go to
 * ToviMarkDrawing with the item's current size.
 */
#include "ToviMarkDrawingItem.h"

#include <QPainter>

#include "ToviMarkDrawing.h"

namespace tovi {
namespace {

// The position of the matching name is cast to the enum value, so wireNames must list the names in
// the enumerators' numeric order.
template <typename Enum>
std::optional<Enum> enumNamed(const QString& text) {
    const auto names = wireNames(Enum{});
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text.toStdString() == names[i]) return static_cast<Enum>(i);
    return std::nullopt;
}

} // namespace

QVariantMap markVariant(const ToviInkMark& mark) {
    QVariantList points;
    for (const auto& p : mark.points) points.push_back(QVariantList{p.x, p.y});
    return {{"id", QString::fromStdString(mark.id.string())},
            {"tool", QString::fromUtf8(wireNames(mark.tool)[static_cast<std::size_t>(mark.tool)])},
            {"ink", QString::fromUtf8(wireNames(mark.ink)[static_cast<std::size_t>(mark.ink)])},
            {"points", points},
            {"text", QString::fromStdString(mark.text)}};
}

QVariantList marksVariant(const std::vector<ToviInkMark>& marks) {
    QVariantList out;
    for (const auto& mark : marks) out.push_back(markVariant(mark));
    return out;
}

std::optional<ToviInkMark> markFromVariant(const QVariant& value) {
    const auto map = value.toMap();
    const auto id = Uuid::parse(map.value("id").toString().toStdString());
    const auto tool = enumNamed<ToviInkMark::Tool>(map.value("tool").toString());
    const auto ink = enumNamed<ToviInkMark::Ink>(map.value("ink").toString());
    if (!id || !tool || !ink) return std::nullopt;
    ToviInkMark mark{*id, *tool, *ink, {}, map.value("text").toString().toStdString()};
    for (const auto& point : map.value("points").toList()) {
        const auto xy = point.toList();
        // One point without exactly two entries rejects the whole mark, while an absent or empty
        // list gives a mark with no points.
        if (xy.size() != 2) return std::nullopt;
        mark.points.push_back({xy[0].toDouble(), xy[1].toDouble()});
    }
    return mark;
}

ToviMarkDrawingItem::ToviMarkDrawingItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptTouchEvents(false);
    setAntialiasing(true);
}

void ToviMarkDrawingItem::setMarks(const QVariantList& marks) {
    variants_ = marks;
    marks_.clear();
    for (const auto& value : marks)
        if (auto mark = markFromVariant(value)) marks_.push_back(std::move(*mark));
    emit marksChanged();
    update();
}

bool ToviMarkDrawingItem::hits(int index, QPointF point) const {
    // Indexes the maps, not marks_, where a skipped map shifts all later positions: with an
    // invalid map at 0, the mark at index 1 is marks_[0].
    if (index < 0 || index >= variants_.size()) return false;
    const auto mark = markFromVariant(variants_[index]);
    return mark && ToviMarkDrawing::hit(*mark, point, size());
}

void ToviMarkDrawingItem::paint(QPainter* painter) { ToviMarkDrawing::draw(*painter, marks_, size()); }

} // namespace tovi
