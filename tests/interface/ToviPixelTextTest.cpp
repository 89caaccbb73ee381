// The kit's pixel text: glyphs of the bitmap face enlarged by whole factors, crisp, and drawn the
// same by the software scene graph as by the OpenGL one.
#include "KitTestApp.h"
#include "ToviPixelTextItem.h"
#include "ToviStyle.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using tovi::ToviPixelTextItem;

int inked(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(ToviPixelText, GlyphsOfTheBitmapFaceAreCrispAndLaidOutLikeText) {
    tovi::test::kitApp();
    const QFont face = tovi::ToviStyle::fixedPixelFont(12);
    const QImage mark = ToviPixelTextItem::glyphs("?", face, Qt::black);
    ASSERT_FALSE(mark.isNull());
    EXPECT_GT(inked(mark), 8);
    // Every pixel is ink or nothing: no smoothing at the glyph edges.
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            EXPECT_TRUE(qAlpha(mark.pixel(x, y)) == 0 || qAlpha(mark.pixel(x, y)) == 255) << x << "," << y;
    // One line a "\n", as tall as two single lines.
    const QImage two = ToviPixelTextItem::glyphs("讓小Tovi\n繼續長大", face, Qt::black);
    const QImage one = ToviPixelTextItem::glyphs("讓小Tovi", face, Qt::black);
    EXPECT_EQ(two.height(), 2 * one.height());
    EXPECT_TRUE(ToviPixelTextItem::glyphs("", face, Qt::black).isNull());
}

} // namespace
