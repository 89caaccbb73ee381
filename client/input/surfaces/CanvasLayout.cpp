/*
 * Computes a complete layout from one set of inputs: the mode and content size first, then whether
 * a pan bar is needed, then the area left above it and the offsets.
 */
#include "input/surfaces/CanvasLayout.h"

#include <cmath>
#include <cstdio>

namespace tovi {
namespace {

// Content that fits is centred whatever the position; otherwise 0 shows the near edge and 1 the
// far one. With area 400, content 1000 and position 0.5 the offset is -300.
double place(double area, double content, double position, double p) {
    const double f = area - content >= 0 ? 0.5 : position;
    return std::round(f * (area - content) * p) / p;
}

} // namespace

CanvasLayout CanvasLayout::of(const Input& in) {
    CanvasLayout out;
    const double p = in.pixelsPerPoint >= 1 ? in.pixelsPerPoint : 1;
    if (in.actualPixels && in.videoWidth > 0 && in.videoHeight > 0) {
        out.mode = Mode::actualPixels;
        out.contentWidth = in.videoWidth / p;
        out.contentHeight = in.videoHeight / p;
    } else if (in.zoom > fittedZoom) {
        out.mode = Mode::zoomed;
        out.contentWidth = in.width * in.zoom;
        out.contentHeight = in.height * in.zoom;
    } else {
        out.contentWidth = in.width;
        out.contentHeight = in.height;
    }
    const bool pannable = out.mode != Mode::fitted &&
                          (out.contentWidth > in.width + 1 || out.contentHeight > in.height + 1);
    out.panBar = pannable;
    out.horizontalSlider = pannable && out.contentWidth > in.width + 1;
    // The bar takes 36 points, so in a 600-point canvas content 580 high needs this slider once
    // the bar shows.
    out.verticalSlider = pannable && out.contentHeight > in.height - barHeight;
    out.zoomReset = pannable && out.mode == Mode::zoomed;
    out.areaWidth = in.width;
    out.areaHeight = pannable ? std::max(0.0, in.height - barHeight) : in.height;
    if (out.mode == Mode::fitted) {
        out.contentWidth = out.areaWidth;
        out.contentHeight = out.areaHeight;
        return out;
    }
    out.x = place(out.areaWidth, out.contentWidth, in.horizontal, p);
    out.y = place(out.areaHeight, out.contentHeight, in.vertical, p);
    return out;
}

std::string CanvasLayout::zoomTitle(double zoom) {
    char text[32];
    // Rounding comes before the choice of format, so 1.96 becomes 20 tenths and reads 2, not 2.0.
    const double tenths = std::round(zoom * 10);
    if (std::fmod(tenths, 10) == 0) {
        std::snprintf(text, sizeof text, "%.0f\u00d7", tenths / 10);
    } else {
        std::snprintf(text, sizeof text, "%.1f\u00d7", tenths / 10);
    }
    return text;
}

} // namespace tovi
