/*
 * Turns the steps of a drag into packets that draw or erase a mark, and keeps the unfinished mark
 * for local display. Between steps, draft_ carries the mark with its id, so successive draw
 * packets update one mark, and lastSent_ spaces them out. shown() lays that draft over the marks
 * of the shared state.
 */
#include "AnnotationDrafting.h"

#include <algorithm>
#include <cmath>

#include "ToviMarkDrawing.h"

namespace tovi {

ToviInkPoint AnnotationDrafting::normalised(QPointF location, QSizeF size) {
    auto fraction = [](double value, double extent) {
        const double f = value / extent;
        // Zero divided by zero gives NaN, which clamp would pass through, so it becomes 0.
        // Locations outside the view are pulled to its edge: 120 of 100 gives 1.
        return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    };
    return {fraction(location.x(), size.width()), fraction(location.y(), size.height())};
}

void AnnotationDrafting::restart() {
    draft_.reset();
    // Minus infinity makes the next interval test pass whatever the clock reads, so a new mark's
    // first step is sent at once.
    lastSent_ = -std::numeric_limits<double>::infinity();
}

std::vector<ToviAnnotationPacket> AnnotationDrafting::mark(const ToviAnnotations& state, const Choice& choice,
                                                           const Drag& drag, double now) {
    if (!(drag.size.width() > 0) || !(drag.size.height() > 0)) return {};
    const auto tool = ToviAnnotationTools::markTool(choice.tool);
    if (!tool) {
        // The search runs from the end of the list and stops at the first hit, so one call erases
        // at most one mark even where several overlap.
        for (auto it = state.marks.rbegin(); it != state.marks.rend(); ++it) {
            if (ToviMarkDrawing::hit(*it, drag.location, drag.size))
                return {ToviAnnotationPacket{ToviAnnotationPacket::Erase{state.session, it->id}}};
        }
        return {};
    }
    // The limit stops only new marks; a draft already begun may continue.
    if (!draft_ && state.marks.size() >= ToviAnnotations::markLimit) return {};
    ToviInkMark mark = draft_ ? *draft_
                              : ToviInkMark{Uuid::random(), *tool, choice.ink, {normalised(drag.start, drag.size)},
                                            *tool == ToviInkMark::Tool::text ? choice.text : std::string()};
    const auto p = normalised(drag.location, drag.size);
    switch (mark.tool) {
    case ToviInkMark::Tool::pen:
    case ToviInkMark::Tool::highlighter:
        if (mark.points.back() == p) break;
        // At the limit every second point is dropped before the new one is added, so a long stroke
        // gets coarser but keeps its start and full extent. Points 0 to 5 would become 0, 2, 4 and
        // then the new one.
        if (mark.points.size() >= ToviInkMark::pointLimit) {
            std::vector<ToviInkPoint> thinned;
            for (std::size_t i = 0; i < mark.points.size(); i += 2) thinned.push_back(mark.points[i]);
            mark.points = std::move(thinned);
        }
        mark.points.push_back(p);
        break;
    case ToviInkMark::Tool::rectangle:
    case ToviInkMark::Tool::arrow: mark.points = {mark.points.front(), p}; break;
    case ToviInkMark::Tool::text: break;
    }
    if (!mark.isValid()) return {};
    std::vector<ToviAnnotationPacket> out;
    // The last step is sent regardless of the interval, so the final shape isn't lost. Steps held
    // back still update the draft.
    if (drag.ended || now - lastSent_ >= sendInterval) {
        out.push_back(ToviAnnotationPacket{ToviAnnotationPacket::Draw{state.session, mark}});
        lastSent_ = now;
    }
    if (drag.ended) draft_.reset();
    else draft_ = std::move(mark);
    return out;
}

std::vector<ToviInkMark> AnnotationDrafting::shown(const ToviAnnotations& state) const {
    std::vector<ToviInkMark> out;
    // The state may already hold an earlier copy of the draft under the same id; it is skipped so
    // the mark appears once, in its newest form.
    for (const auto& mark : state.marks)
        if (!draft_ || mark.id != draft_->id) out.push_back(mark);
    if (draft_) out.push_back(*draft_);
    return out;
}

} // namespace tovi
