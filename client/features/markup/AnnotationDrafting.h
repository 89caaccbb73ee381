#pragma once

// The drag-to-mark rule of the live annotation canvas: turns each change of a drag over the
// picture into the mark being drawn (the draft) and the packets for the Mac. A growing mark goes
// out at most once every 0.04 s (one clock for the whole canvas), always whole and with the same
// id, and its final form always at the end of the drag. The eraser sends the erase of the topmost
// mark under the finger on every change. Main thread.

#include <QPointF>
#include <QSizeF>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ToviAnnotationTool.h"
#include "tovi/annotation/ToviAnnotations.h"

namespace tovi {

class AnnotationDrafting {
public:
    static constexpr double sendInterval = 0.04; // seconds

    struct Choice {
        ToviAnnotationTool tool = ToviAnnotationTool::pen;
        ToviInkMark::Ink ink = ToviInkMark::Ink::red;
        std::string text;
    };
    struct Drag {
        QPointF location; // in the picture rectangle's coordinates
        QPointF start;
        QSizeF size; // of the picture rectangle
        bool ended = false;
    };

    // One change of the drag; `now` is the uptime in seconds. The packets to send, in order.
    std::vector<ToviAnnotationPacket> mark(const ToviAnnotations& state, const Choice& choice, const Drag& drag,
                                           double now);
    // The marks to show: the Mac's, the draft's older form left out and the draft on top.
    std::vector<ToviInkMark> shown(const ToviAnnotations& state) const;
    const std::optional<ToviInkMark>& draft() const { return draft_; }
    // Annotation mode changed: the draft goes without a word to the Mac.
    void discardDraft() { draft_.reset(); }
    // A new annotation session: no draft, and the next update is not held back.
    void restart();

    // A position as fractions of the size, each clamped to 0…1 (not a number: 0).
    static ToviInkPoint normalised(QPointF location, QSizeF size);

private:
    std::optional<ToviInkMark> draft_;
    double lastSent_ = -std::numeric_limits<double>::infinity();
};

} // namespace tovi
