// Runs tovi-gallery on the virtual display in each scheme and keeps its screenshots in
// <build>/screenshots/ for a person to review. Checks that each picture is the kit in the asked
// scheme: the backdrop's canvas colour at the corner and the tones' colours in the panels.
#include "ToviStyle.h"
#include "ToviTone.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

namespace tovi {
namespace {

// Runs the gallery once and returns the path where its picture should be. A failed run is recorded
// without stopping here, so the caller must check that the image loads.
QString shoot(const QString& scheme) {
    const QString folder = QString(TOVI_BINARY_DIR) + "/screenshots";
    QDir().mkpath(folder);
    const QString file = folder + "/gallery-" + scheme + ".png";
    // Without this, a picture left from an earlier run could pass for the result of a gallery that
    // saved nothing.
    QFile::remove(file);
    QProcess gallery;
    gallery.setProcessChannelMode(QProcess::ForwardedChannels);
    gallery.start(TOVI_GALLERY, {"--scheme", scheme, "--screenshot", file});
    EXPECT_TRUE(gallery.waitForFinished(60000));
    EXPECT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gallery.exitCode(), 0);
    return file;
}

QSet<QRgb> colours(const QImage& image) {
    QSet<QRgb> seen;
    // After the conversion a pixel is one 32-bit QRgb, which is what lets the scan line be read
    // through a QRgb pointer. The top byte is masked off, so 0xFF102030 is stored as 0x102030.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 1) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            seen.insert(line[x] & 0xFFFFFF);
        }
    }
    return seen;
}

class GalleryScreenshot : public ::testing::TestWithParam<ColorScheme> {};

TEST_P(GalleryScreenshot, ShowsTheKitInTheScheme) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";
    }
    const ColorScheme scheme = GetParam();
    const QImage image(shoot(scheme == ColorScheme::dark ? "dark" : "light"));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 800);
    EXPECT_GE(image.height(), 800);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, ToviStyle::canvas(scheme).rgb() & 0xFFFFFF);

    const QSet<QRgb> seen = colours(image);
    // The lookup is exact, with no tolerance: a tone has to appear somewhere as an unblended
    // pixel, and a nearly equal shade from a smoothed edge does not count.
    for (ToviTone tone : ToviTones::allCases) {
        EXPECT_TRUE(seen.contains(ToviTones::color(tone, scheme).rgb() & 0xFFFFFF)) << ToviTones::name(tone);
    }
    for (const QColor& colour : {ToviStyle::ink(scheme), ToviStyle::line(scheme), ToviStyle::rim(scheme)}) {
        EXPECT_TRUE(seen.contains(colour.rgb() & 0xFFFFFF)) << colour.name().toStdString();
    }
}

// The last argument names the cases, so a failure reads ShowsTheKitInTheScheme/dark instead of
// ending in an index.
INSTANTIATE_TEST_SUITE_P(Schemes, GalleryScreenshot, ::testing::Values(ColorScheme::light, ColorScheme::dark),
                         [](const auto& info) { return info.param == ColorScheme::dark ? "dark" : "light"; });

TEST(GalleryScreenshotBoth, BothSchemesSideBySide) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";
    }
    // Here the scheme argument is "both", which gives one picture in a file of its own.
    const QImage image(shoot("both"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, ToviStyle::canvas(ColorScheme::light).rgb() & 0xFFFFFF);
    // The top right pixel must be the dark canvas while the top left one is the light canvas,
    // which also fixes the order of the halves.
    EXPECT_EQ(image.pixel(image.width() - 1, 0) & 0xFFFFFF, ToviStyle::canvas(ColorScheme::dark).rgb() & 0xFFFFFF);
}

} // namespace
} // namespace tovi
