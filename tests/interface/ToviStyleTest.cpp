// Scheme colours, tones, pixel-size snapping and the one-time font registration.
#include "ToviStyle.h"
#include "ToviTone.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include "KitTestApp.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace tovi {
namespace {

using ToviStyle::snappedPixelSize;

// Qt's font classes need a QGuiApplication, so the tests that resolve or register fonts call this
// before anything else.
QGuiApplication& app() { return tovi::test::kitApp(); }

TEST(ToviStyle, SchemeColours) {
    struct Row {
        // A plain function pointer lets one loop run every colour function, which therefore must
        // all take just the scheme.
        QColor (*colour)(ColorScheme);
        QRgb dark;
        QRgb light;
    };
    const Row rows[] = {
        {ToviStyle::ink, 0xE2F5E9, 0x29463D},  {ToviStyle::card, 0x102A24, 0xFCFFF9},
        {ToviStyle::line, 0x90B9A4, 0x55776A}, {ToviStyle::rim, 0x416B59, 0xFFFFFF},
        {ToviStyle::canvas, 0x17392F, 0xDFF4E9}, {ToviStyle::secondary, 0xB2CFC0, 0x455D54},
    };
    for (const Row& row : rows) {
        // fromRgb ignores the alpha byte and makes an opaque colour, so the table can leave it out
        // and equality also demands full opacity.
        EXPECT_EQ(row.colour(ColorScheme::dark), QColor::fromRgb(row.dark));
        EXPECT_EQ(row.colour(ColorScheme::light), QColor::fromRgb(row.light));
        EXPECT_EQ(row.colour(ColorScheme::light).alpha(), 255);
    }
    EXPECT_EQ(ToviStyle::rim(ColorScheme::light), QColor(Qt::white));
}

TEST(ToviStyle, TonesInOrderWithPaperAsCard) {
    // Stops here on another count, because the loop below indexes six entries. A new tone needs
    // its name added at the matching position.
    ASSERT_EQ(ToviTones::allCases.size(), 6u);
    const char* names[] = {"paper", "mint", "rose", "butter", "sky", "lavender"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(ToviTones::name(ToviTones::allCases[i]), names[i]);
        EXPECT_EQ(ToviTones::named(names[i]), ToviTones::allCases[i]);
    }
    EXPECT_FALSE(ToviTones::named("Mint"));
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        EXPECT_EQ(ToviTones::color(ToviTone::paper, scheme), ToviStyle::card(scheme));
    }
    EXPECT_EQ(ToviTones::color(ToviTone::mint, ColorScheme::light), QColor::fromRgb(0xB8F0DC));
    EXPECT_EQ(ToviTones::color(ToviTone::lavender, ColorScheme::dark), QColor::fromRgb(0x493E67));
}

// The size is rounded to the nearest multiple of 12, halves upward, and never goes below 12. So
// 17.9 / 12 = 1.49 gives 12, 18 / 12 = 1.5 gives 24, and 30 / 12 = 2.5 gives 36. Zero and negative
// sizes end at 12.
TEST(ToviStyle, PixelSizesSnapToTwelves) {
    const std::pair<double, double> rows[] = {
        {5, 12},  {17.9, 12}, {18, 24}, {29.9, 24}, {30, 36}, {36, 36},
        {0, 12},  {-40, 12},  {6, 12},  {42, 48},   {1200, 1200},
    };
    for (const auto& [size, snapped] : rows) {
        EXPECT_EQ(snappedPixelSize(size), snapped) << size;
    }
    // NaN has no nearest multiple, so it must fall back to the smallest size.
    EXPECT_EQ(snappedPixelSize(std::numeric_limits<double>::quiet_NaN()), 12);
}

TEST(ToviStyle, PixelFontsUseTheSnappedSize) {
    app();
    EXPECT_EQ(ToviStyle::pixelFont(18).pixelSize(), 24);
    EXPECT_EQ(ToviStyle::fixedPixelFont(17.9).pixelSize(), 12);
    EXPECT_EQ(ToviStyle::fixedPixelFont(36).pixelSize(), 36);
    // Only the pixel fonts snap; the body font keeps 16, which snapping would turn into 12.
    EXPECT_EQ(ToviStyle::font(16).pixelSize(), 16);
    EXPECT_EQ(ToviStyle::fixedFont(15.6).family(), QString(ToviStyle::bodyFamily));
}

// The returned count stays at 1 however often fonts are requested. It also holds when an earlier
// test in the same process has already registered them.
TEST(ToviStyle, RegistrationRunsOncePerProcess) {
    app();
    EXPECT_EQ(ToviStyle::registerFont(), 1);
    ToviStyle::font(12);
    ToviStyle::pixelFont(12);
    EXPECT_EQ(ToviStyle::registerFont(), 1);
}

TEST(ToviStyle, NamedFacesReachTheInstalledFiles) {
    app();
    ToviStyle::registerFont();
    for (const ToviStyle::FontFile& face : ToviStyle::installedFonts()) {
        // Without the preferred file another face may answer for the name, and the family checks
        // below would then depend on the machine.
        if (!QFile::exists(face.files.first())) {
            GTEST_SKIP() << "not installed: " << face.files.first().toStdString();
        }
    }
    // QFontInfo tells which face Qt resolved to, whereas QFont would just repeat the requested
    // name.
    EXPECT_EQ(QFontInfo(ToviStyle::font(16)).family(), "Noto Sans CJK TC");
    EXPECT_EQ(QFontInfo(ToviStyle::pixelFont(12)).family(), "WenQuanYi Bitmap Song");
    // Larger pixel text really is larger: the bitmap face has no 24 px size of its own.
    EXPECT_EQ(QFontInfo(ToviStyle::pixelFont(24)).pixelSize(), 24);
    EXPECT_EQ(QFontInfo(ToviStyle::pixelFont(24)).family(), "Unifont");
    EXPECT_EQ(QFont::substitute(ToviStyle::displayFamily).toLower(), "dejavu sans");
}

// Faces read ahead on their own thread map as a registration on the spot does, once; reading
// ahead after the registration does nothing.
TEST(ToviStyle, FacesReadAheadMapOnTheFirstUse) {
    app();
    for (const ToviStyle::FontFile& face : ToviStyle::installedFonts()) {
        if (!QFile::exists(face.files.first())) GTEST_SKIP() << "not installed: " << face.files.first().toStdString();
    }
    // The second call in a row must be harmless. The first font request below then completes the
    // registration.
    ToviStyle::prepareFonts();
    ToviStyle::prepareFonts();
    EXPECT_EQ(QFontInfo(ToviStyle::font(16)).family(), "Noto Sans CJK TC");
    EXPECT_EQ(QFontInfo(ToviStyle::pixelFont(12)).family(), "WenQuanYi Bitmap Song");
    EXPECT_EQ(QFontInfo(ToviStyle::pixelFont(24)).family(), "Unifont");
    EXPECT_EQ(QFont::substitute(ToviStyle::displayFamily).toLower(), "dejavu sans");
    EXPECT_EQ(ToviStyle::registerFont(), 1);
    // Taken after registration, so a later read-ahead that registered another family would show up
    // as a longer list.
    const int families = QFontDatabase::families().size();
    ToviStyle::prepareFonts();
    EXPECT_EQ(ToviStyle::registerFont(), 1);
    EXPECT_EQ(QFontDatabase::families().size(), families);
}

// English text draws its apostrophe at Latin width, not the body face's full-width one, and
// still has the body face for Chinese.
TEST(ToviStyle, TheLatinFaceDrawsLatinPunctuation) {
    app();
    ToviStyle::registerFont();
    if (!QFile::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")) GTEST_SKIP() << "no body face installed";
    const QFontMetricsF body(ToviStyle::font(16));
    const QFontMetricsF latin(ToviStyle::latinFont(16));
    EXPECT_EQ(QFontInfo(ToviStyle::latinFont(16)).family(), "DejaVu Sans");
    // A Chinese character is as wide as the font size, so at 16 pixels the apostrophe has to stay
    // under about 9.6.
    EXPECT_LT(latin.horizontalAdvance(QChar(0x2019)), 0.6 * body.horizontalAdvance(QChar(0x4E2D))) << "a narrow ’";
    EXPECT_TRUE(latin.inFont(QChar(0x2019)));
    EXPECT_TRUE(QFontMetricsF(ToviStyle::font(16)).inFont(QChar(0x4E2D)));
    // The body face comes second in the list, so it serves only characters the Latin face lacks.
    // value(1) gives an empty string when there is no second entry, which fails the comparison
    // without an out-of-range access.
    EXPECT_EQ(ToviStyle::latinFont(16).families().value(1).toLower(), QStringLiteral("noto sans cjk tc"));
    EXPECT_TRUE(latin.inFont(QChar(0x4E2D))) << "Chinese from the body face";
}

TEST(ToviStyle, MissingFileIsSkippedAndTheRestRegister) {
    app();
    // The names are used by this test alone, which keeps the substitutions of the real faces
    // untouched. The third row lists two files, and the first that exists is taken.
    const ToviStyle::FontFile faces[] = {
        {"Tovi-Test-Display", {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}, {}},
        {"Tovi-Test-Missing", {"/nonexistent/jf-openhuninn-2.1.ttf"}, {}},
        {"Tovi-Test-Fallback", {"/nonexistent/first.otf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}, {}},
    };
    // Checking one file is enough, since both rows expected to register rely on it.
    if (!QFile::exists(faces[0].files.first())) {
        GTEST_SKIP() << "no DejaVu face installed";
    }
    // The result lists the registered names in table order, without the one whose file is absent.
    const QStringList registered = ToviStyle::registerFonts(faces);
    EXPECT_EQ(registered, QStringList({"Tovi-Test-Display", "Tovi-Test-Fallback"}));
    EXPECT_TRUE(QFont::substitutes("Tovi-Test-Missing").isEmpty());
    // The unresolved name still gives a usable face: the system's.
    EXPECT_FALSE(QFontInfo(QFont("Tovi-Test-Missing")).family().isEmpty());
}

} // namespace
} // namespace tovi
