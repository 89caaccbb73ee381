/*
 * Decides at start-up whether Qt Quick draws with its software scene graph. The checks run from
 * cheap to costly: environment and platform name, then device nodes, then a throwaway OpenGL
 * context whose renderer string is matched against known software rasterisers. Nothing is cached,
 * and the only lasting effect is the graphics API set at the end of `pick`.
 */
#include "video/DrawingBackend.h"

#include <filesystem>
#include <system_error>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace tovi::DrawingBackend {

// Matches substrings of the lower-cased text, so names added to the list must be lower case.
bool isSoftwareRasteriser(const QString& renderer) {
    const QString text = renderer.toLower();
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer", "swrast"})
        if (text.contains(QLatin1String(name)))
            return true;
    return false;
}

std::optional<QString> openGLRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::optional<QString> renderer;
    if (text)
        renderer = QString::fromLatin1(text);
    // The driver owns the string, so it is copied before the context is released.
    context.doneCurrent();
    return renderer;
}

bool mayHaveGraphicsDevice() {
    namespace fs = std::filesystem;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty range instead of an
    // exception, and the devices below are still tried.
    for (const auto& entry : fs::directory_iterator("/dev/dri", error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("renderD") || name.starts_with("card")) return true;
    }
    for (const char* device : {"/dev/nvidia0", "/dev/dxg"})
        if (fs::exists(device, error)) return true;
    return false;
}

bool pick() {
    // A variable set to nothing counts as unset. Otherwise the existing choice is reported, not
    // changed.
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return QQuickWindow::graphicsApi() == QSGRendererInterface::Software;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    // Without a graphics device OpenGL can only be a software rasteriser: asking a context (which
    // loads the driver, a tenth of a second of the start) would only say so.
    if (mayHaveGraphicsDevice()) {
        const auto renderer = openGLRenderer();
        // A failed context proves nothing about the renderer, so Qt's default stays.
        if (!renderer || !isSoftwareRasteriser(*renderer))
            return false;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

} // namespace tovi::DrawingBackend
