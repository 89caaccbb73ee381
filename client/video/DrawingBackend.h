#pragma once

#include <optional>

#include <QString>

namespace tovi {

// Which scene graph draws the windows. Without a GPU, OpenGL is a software rasteriser that shades
// every pixel of every frame through its pipeline; Qt Quick's own software scene graph draws the
// same items with the CPU's raster engine, repaints only what changed, and takes the picture as
// an image converted by the plane library: measured (bench_StreamScreenDrawing, 1080p, 1280 x 800)
// at about a quarter of the CPU per picture.
namespace DrawingBackend {

// Whether an OpenGL renderer string names a software rasteriser.
bool isSoftwareRasteriser(const QString& renderer);

// The OpenGL renderer of this display, or nothing when no context can be made.
std::optional<QString> openGLRenderer();

// Whether this machine has a device node a hardware OpenGL driver draws through (a DRM card or
// render node, or a vendor's own device). False means OpenGL could only rasterise in software.
bool mayHaveGraphicsDevice();

// After the application object, before the first window: picks the software scene graph when
// OpenGL would be a software rasteriser, unless the person chose a backend (QT_QUICK_BACKEND,
// QSG_RHI_BACKEND) or the platform has no OpenGL. True when the software scene graph was picked.
bool pick();

} // namespace DrawingBackend
} // namespace tovi
