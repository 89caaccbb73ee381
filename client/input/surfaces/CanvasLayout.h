#pragma once

// Where the picture content sits in the canvas: fitted to the space, zoomed by 1...4, or at one
// device pixel per picture pixel (1:1), with a pan bar when zoomed or 1:1 content is larger than
// the space. Offsets land on whole device pixels so a 1:1 picture is never resampled. Pure.
#include <string>

namespace tovi {

struct CanvasLayout {
    static constexpr double barHeight = 36;
    static constexpr double fittedZoom = 1.01; // zooms up to this count as fitted

    enum class Mode { fitted, zoomed, actualPixels };

    struct Input {
        double width = 0, height = 0;            // the whole canvas, points
        double zoom = 1;
        bool actualPixels = false;
        double videoWidth = 0, videoHeight = 0;  // picture pixels; zero while unknown
        double pixelsPerPoint = 1;
        double horizontal = 0, vertical = 0;     // pan positions, 0...1
    };

    Mode mode = Mode::fitted;
    double contentWidth = 0, contentHeight = 0;
    bool panBar = false;
    bool horizontalSlider = false;
    bool verticalSlider = false;
    bool zoomReset = false;
    double areaWidth = 0, areaHeight = 0; // the picture area above the bar
    double x = 0, y = 0;                  // the content's offset in the area

    static CanvasLayout of(const Input& in);
    // "2.5×": the zoom with at most one fraction digit, in the C locale's digits.
    static std::string zoomTitle(double zoom);
};

} // namespace tovi
