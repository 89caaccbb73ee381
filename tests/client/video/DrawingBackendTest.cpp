// Which OpenGL renderers count as software rasterisers (the windows then take the software scene
// graph), and a person's own choice of backend left alone.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include "video/DrawingBackend.h"

namespace tovi {
namespace {

TEST(DrawingBackend, SoftwareRasterisersByTheirRendererStrings) {
    // The llvmpipe and radeonsi strings both contain "LLVM", so that word alone cannot mark a
    // software rasteriser.
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"virgl", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrawingBackend::isSoftwareRasteriser(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}

TEST(DrawingBackend, APersonsChoiceAndAPlatformWithoutOpenGLAreLeftAlone) {
    // Qt reads the platform name while QGuiApplication is constructed, so it has to be set before
    // `app`.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so both are
    // locals declared ahead of `app`.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    EXPECT_FALSE(DrawingBackend::pick()) << "offscreen: nothing picked";
    EXPECT_NE(QQuickWindow::graphicsApi(), QSGRendererInterface::Software);
    qputenv("QSG_RHI_BACKEND", "opengl");
    EXPECT_FALSE(DrawingBackend::pick());
    EXPECT_NE(QQuickWindow::graphicsApi(), QSGRendererInterface::Software);
    // The variable belongs to the whole process, so it is removed before another test can inherit
    // it.
    qunsetenv("QSG_RHI_BACKEND");
}

} // namespace
} // namespace tovi
