// The screenshot editor: strokes in fractions of the picture, "復原", and the PNG export, checked
// pixel by pixel against the captured picture; a failed save's error line goes with the next save.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "markup/ToviSnapshotEditor.h"
#include "testing/OffscreenApp.h"

namespace tovi {
namespace {

// A picture whose every pixel differs from its neighbours: a crop or shift by one shows.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 251, y % 241, (x * 7 + y * 3) % 256));
    return image;
}

bool red(QRgb pixel) { return qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 0; }

TEST(SnapshotEditor, StrokesAreFractionsClampedToThePictureAndUndoTakesTheLastBack) {
    ToviSnapshotEditor editor(pattern(64, 32));
    editor.addPoint({-20, 10}, {640, 320}); // shown ten times larger; outside is clamped
    editor.addPoint({700, 400}, {640, 320});
    editor.endStroke();
    editor.addPoint({320, 160}, {640, 320}); // a tap: one point, still a stroke
    editor.endStroke();
    ASSERT_EQ(editor.strokes(), 2);
    const auto strokes = editor.allStrokes();
    EXPECT_EQ(strokes[0], (ToviSnapshotEditor::Stroke{{0, 10.0 / 320}, {1, 1}}));
    EXPECT_EQ(strokes[1], (ToviSnapshotEditor::Stroke{{0.5, 0.5}}));
    editor.undo();
    editor.undo();
    EXPECT_EQ(editor.strokes(), 0);
    editor.undo();
    EXPECT_EQ(editor.strokes(), 0);
}

TEST(SnapshotEditor, LineWidthFollowsTheShownWidth) {
    EXPECT_DOUBLE_EQ(ToviSnapshotEditor::lineWidth(640), 2);
    EXPECT_DOUBLE_EQ(ToviSnapshotEditor::lineWidth(300), 2);
    EXPECT_DOUBLE_EQ(ToviSnapshotEditor::lineWidth(1280), 4);
    EXPECT_DOUBLE_EQ(ToviSnapshotEditor::lineWidth(2560), 8);
    // One-point strokes add only a move (which draws nothing); empty ones nothing at all.
    const auto path = ToviSnapshotEditor::draw({{}, {{0.5, 0.5}}, {{0, 0}, {1, 1}}}, {100, 50});
    ASSERT_EQ(path.elementCount(), 2);
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(100, 50));
}

TEST(SnapshotEditor, TheExportedPngIsExactlyThePictureWithItsLinesAndKeepsThemAcrossExports) {
    QTemporaryDir folder;
    const QImage picture = pattern(2560, 1600);
    ToviSnapshotEditor editor(picture);
    // A horizontal line through the middle, drawn on the picture shown at 1280 × 800.
    editor.addPoint({320, 400.5}, {1280, 800});
    editor.addPoint({960, 400.5}, {1280, 800});
    editor.endStroke();
    for (const char* name : {"first.png", "second.png"}) {
        ASSERT_TRUE(editor.prepareExport());
        ASSERT_TRUE(editor.exportTo(QUrl::fromLocalFile(folder.filePath(name))));
        QImage saved(folder.filePath(name));
        ASSERT_EQ(saved.size(), QSize(2560, 1600)) << name;
        saved = saved.convertToFormat(QImage::Format_RGB32);
        // 8 pixels wide at y = 801 (400.5 of 800 shown): rows 798…803 fully red along the line.
        for (int y = 798; y <= 803; ++y) EXPECT_TRUE(red(saved.pixel(1280, y))) << y;
        for (int y : {790, 812}) EXPECT_EQ(saved.pixel(1280, y), picture.pixel(1280, y)) << y;
        // Every pixel away from the line is the captured one, unmoved: nothing cropped or scaled.
        int changed = 0;
        for (int y = 0; y < 1600; y += 7)
            for (int x = 0; x < 2560; x += 5)
                if (std::abs(y - 801) > 6 && saved.pixel(x, y) != picture.pixel(x, y)) ++changed;
        EXPECT_EQ(changed, 0) << name;
    }
    EXPECT_TRUE(editor.message().isEmpty());
}

TEST(SnapshotEditor, AFailedSaveShowsWhyAndALaterSuccessClearsIt) {
    QTemporaryDir folder;
    ToviSnapshotEditor editor(pattern(40, 30));
    ASSERT_TRUE(editor.prepareExport());
    EXPECT_FALSE(editor.exportTo(QUrl::fromLocalFile(folder.filePath("missing/folder/Tovi.png"))));
    EXPECT_FALSE(editor.message().isEmpty());
    ASSERT_TRUE(editor.exportTo(QUrl::fromLocalFile(folder.filePath("Tovi.png"))));
    EXPECT_TRUE(editor.message().isEmpty());
    EXPECT_EQ(QImage(folder.filePath("Tovi.png")).size(), QSize(40, 30));
    // A whole path typed into the dialog's name field, as it hands it back joined to its folder.
    ASSERT_TRUE(editor.exportTo(QUrl::fromLocalFile(folder.filePath("shown") + "/" + folder.filePath("typed.png"))));
    EXPECT_EQ(QImage(folder.filePath("typed.png")).size(), QSize(40, 30));
    EXPECT_FALSE(editor.exportTo(QUrl("https://example.invalid/Tovi.png")));

    ToviSnapshotEditor nothing{QImage()};
    EXPECT_FALSE(nothing.prepareExport());
    EXPECT_EQ(nothing.message(), "無法輸出這張截圖");
}

} // namespace
} // namespace tovi
