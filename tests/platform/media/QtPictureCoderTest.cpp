// JPEG coding of call pictures through QImage.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "QtPictureCoder.h"

using namespace tovi;

namespace {

// Encodes through QImageWriter and not through the coder under test, so the thumbnail tests get
// their input from an independent source. The transformation is stored with the JPEG as an
// orientation; the coded pixels stay as they are in the image.
Bytes written(const QImage& image, QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setTransformation(transform);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns Bytes.
    EXPECT_TRUE(writer.write(image));
    return Bytes(out.begin(), out.end());
}

} // namespace

TEST(QtPictureCoder, JpegRoundTripKeepsSizeAndColour) {
    QtPictureCoder coder;
    const auto jpeg = coder.jpeg(ToviImage::filled(320, 240, 0, 0, 255), 0.65);
    ASSERT_TRUE(jpeg);
    // FF D8 is the marker that starts a JPEG stream.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    const auto back = coder.thumbnail(*jpeg, 640);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 320);
    EXPECT_EQ(back->height, 240);
    // Row 120, column 160, at four bytes a pixel with no padding between rows: (120 * 320 + 160) *
    // 4 = 154240. The bounds below leave room for JPEG's losses.
    const auto* centre = back->pixels.data() + (120 * 320 + 160) * 4;
    EXPECT_LT(centre[0], 30); // blue
    EXPECT_GT(centre[2], 225); // red
    EXPECT_GT(coder.jpeg(ToviImage::filled(320, 240, 0, 0, 255), 1.0)->size(), jpeg->size() / 2);
}

TEST(QtPictureCoder, ThumbnailsAreScaledDownNeverUp) {
    QtPictureCoder coder;
    QImage wide(1280, 720, QImage::Format_RGB32);
    wide.fill(Qt::green);
    auto thumb = coder.thumbnail(written(wide), 640);
    ASSERT_TRUE(thumb);
    // The longer side is brought to 640, a factor of one half, and 720 becomes 360 by the same
    // factor.
    EXPECT_EQ(thumb->width, 640);
    EXPECT_EQ(thumb->height, 360);
    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::green);
    thumb = coder.thumbnail(written(small), 640);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 100);
}

TEST(QtPictureCoder, ThumbnailsAreTurnedUpright) {
    QtPictureCoder coder;
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const auto thumb = coder.thumbnail(written(image, QImageIOHandler::TransformationRotate90), 640);
    ASSERT_TRUE(thumb);
    // The stored 200 by 100 pixels carry a quarter turn, so the upright picture has its sides
    // swapped.
    EXPECT_EQ(thumb->width, 100);
    EXPECT_EQ(thumb->height, 200);
}

TEST(QtPictureCoder, RefusesWhatIsNotAPictureOrTooLarge) {
    QtPictureCoder coder;
    EXPECT_FALSE(coder.thumbnail(Bytes{0xFF}, 640));
    EXPECT_FALSE(coder.thumbnail(Bytes{}, 640));
    EXPECT_FALSE(coder.thumbnail(toBytes("not a picture at all"), 640));
    // One pixel over the limit in a picture that is otherwise a valid JPEG, so only its size can
    // be the reason for the refusal. Eight rows keep it cheap to make.
    QImage huge(QtPictureCoder::maxSide + 1, 8, QImage::Format_RGB32);
    huge.fill(Qt::black);
    EXPECT_FALSE(coder.thumbnail(written(huge), 640));
    EXPECT_FALSE(coder.jpeg(ToviImage{}, 0.65));
}
