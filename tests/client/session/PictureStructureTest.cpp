// Pictures whose structure declares more than it holds never reach a decoder: a PNG chunk longer
// than the bytes left (the 276-byte text bomb that declares ~1.9 GB), ancillary chunks past their
// limit, a JPEG segment past the end. Pictures that hold decode as before, without their text.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <filesystem>
#include <fstream>

#include "session/HostPicture.h"
#include "session/PictureDecodes.h"
#include "tovi/core/PictureStructure.h"
#include "testing/Footprint.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;
using PictureStructure::Format;

// Builds real PNG and JPEG bytes in memory, damages them at chosen places and checks which of them
// PictureStructure accepts; then passes good and bad bytes through decodeHostPicture and the
// PictureDecodes queue. The helpers stack: one encodes a picture, one lays out a PNG chunk with a
// matching checksum, and one splices that chunk into the picture. The bomb is read from the source
// tree at run time. The queue tests hold a ManualScheduler, so they decide when waiting decodes
// run and can look at the state before and after.
Bytes corpus(const char* name) {
    std::ifstream in(fs::path(TOVI_SOURCE_DIR) / "fuzz/corpus/HostPicture" / name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}
// The default sides differ, so a swapped width and height fails the size checks.
Bytes encoded(const char* format, QSize size = QSize(3, 2)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(data.begin(), data.end());
}
// Declared ahead because chunk calls it before its definition.
std::uint32_t crc(const Bytes& typeAndData);

// A chunk is four length bytes, four type bytes, the data and a four-byte checksum, so it is 12
// bytes longer than its data. A given `declared` changes the length field alone: the chunk can
// claim more than it carries while its checksum still matches.
Bytes chunk(const char* type, const Bytes& data, std::optional<std::uint32_t> declared = std::nullopt) {
    const std::uint32_t length = declared.value_or(static_cast<std::uint32_t>(data.size()));
    Bytes out{std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8), std::uint8_t(length)};
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    // The PNG checksum covers type and data but not the length, so it is taken before the parts
    // are joined.
    const auto sum = crc(body);
    out.insert(out.end(), body.begin(), body.end());
    // Highest byte first, as PNG stores its numbers: 0x01020304 goes out as 1, 2, 3, 4.
    for (int shift : {24, 16, 8, 0}) out.push_back(std::uint8_t(sum >> shift));
    return out;
}
// CRC-32 as PNG uses it, one bit at a time: it starts from all ones and inverts the result at the
// end.
std::uint32_t crc(const Bytes& bytes) {
    std::uint32_t c = 0xffffffff;
    for (auto byte : bytes) {
        c ^= byte;
        // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in for a set bit without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}
// `size` must not exceed the number of bytes, or the end iterator runs past the vector.
Bytes prefix(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)); }
// A real PNG with `extra` put right after its IHDR.
Bytes withChunk(const Bytes& extra) {
    auto png = encoded("PNG");
    // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so the next chunk starts
    // at 33.
    png.insert(png.begin() + 33, extra.begin(), extra.end());
    return png;
}

// The ancillary limit is inclusive: a chunk of exactly that size passes and one byte more fails.
// The cut at 40 bytes leaves 7 bytes after IHDR, one short of the next chunk's length and type.
TEST(PictureStructure, PngChunksMustFitAndAncillaryOnesStaySmall) {
    const Bytes text = Bytes(8, 'a');
    const struct {
        const char* name;
        Bytes bytes;
        bool holds;
    } cases[] = {
        {"plain", encoded("PNG"), true},
        {"small text", withChunk(chunk("tEXt", text)), true},
        {"ancillary at the limit", withChunk(chunk("prVt", Bytes(PictureStructure::ancillaryLimit, 1))), true},
        {"ancillary past the limit", withChunk(chunk("zTXt", Bytes(PictureStructure::ancillaryLimit + 1, 1))), false},
        {"international text past the limit", withChunk(chunk("iTXt", Bytes(PictureStructure::ancillaryLimit + 1, 1))), false},
        {"text declaring 1.9 GB", corpus("png-text-bomb"), false},
        {"last chunk one byte longer than what is left", [] {
             auto png = encoded("PNG");
             // IEND has no data, so it is exactly 12 bytes long.
             png.erase(png.end() - 12, png.end()); // without IEND, IDAT ends the file
             // Steps back from the type name to the start of the length field before it.
             const auto at = std::search(png.begin(), png.end(), "IDAT", "IDAT" + 4) - png.begin() - 4;
             png[at + 3] += 1;
             return png;
         }(), false},
        {"cut inside a chunk's header", prefix(encoded("PNG"), 40), false},
        {"no IHDR first", [] {
             auto png = encoded("PNG");
             // The first chunk's type starts at byte 12, after the 8 signature bytes and 4 length
             // bytes.
             std::copy_n("sRGB", 4, png.begin() + 12);
             return png;
         }(), false},
        {"signature only", prefix(encoded("PNG"), 8), false},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureStructure::checkedPng(c.bytes).has_value(), c.holds) << c.name;
}

TEST(PictureStructure, TextChunksNeverReachTheDecoder) {
    // The length is given because the text contains a zero byte, where a plain C string would end:
    // 7 + 1 + 5 = 13.
    const auto png = withChunk(chunk("tEXt", toBytes(std::string_view("Comment\0hello", 13))));
    const auto checked = PictureStructure::checkedPng(png);
    ASSERT_TRUE(checked);
    // The removed chunk takes its 13 data bytes and its 12 bytes of length, type and checksum with
    // it.
    EXPECT_EQ(checked->size(), png.size() - 12 - 13);
    EXPECT_EQ(std::search(checked->begin(), checked->end(), "tEXt", "tEXt" + 4), checked->end());
    const auto picture = decodeHostPicture(png, HostPictureRule::icon());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(3, 2));
}

TEST(PictureStructure, JpegSegmentsMustFit) {
    const auto jpeg = encoded("JPEG");
    EXPECT_TRUE(PictureStructure::jpegHolds(jpeg));
    EXPECT_TRUE(PictureStructure::jpegHolds(Bytes(jpeg.begin(), jpeg.end() - 3))) << "entropy data may end early";
    auto long_segment = jpeg;
    // Bytes 0 to 3 are the start marker and the APP0 marker, so byte 4 is the high half of the
    // segment's length.
    long_segment[4] = 0xff; // the first segment (APP0) declares 65,280 bytes more
    EXPECT_FALSE(PictureStructure::jpegHolds(long_segment));
    // Five bytes end between the two bytes of the first segment's length.
    EXPECT_FALSE(PictureStructure::jpegHolds(Bytes(jpeg.begin(), jpeg.begin() + 5)));
    const auto size = PictureStructure::declaredSize(jpeg);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (std::pair<std::uint32_t, std::uint32_t>{3, 2}));
    EXPECT_EQ(PictureStructure::declaredSize(encoded("PNG", QSize(7, 5))), (std::pair<std::uint32_t, std::uint32_t>{7, 5}));
}

// The case that drove the program to 2.1 GB: each kind refuses the bomb at once and allocates nothing.
TEST(PictureStructure, TheTextBombCostsNothing) {
    const auto bomb = corpus("png-text-bomb");
    // The peak is reset before the baseline is read, so memory used by earlier tests does not
    // count here.
    testing::resetPeakResident();
    const auto before = testing::residentBytes();
    QElapsedTimer took;
    took.start();
    // Twenty rounds with three rules make 60 refusals, which share the one time limit and the one
    // memory limit below.
    for (int i = 0; i < 20; ++i)
        for (const auto& rule : {HostPictureRule::icon(), HostPictureRule::cursor(), HostPictureRule::preview()})
            EXPECT_FALSE(decodeHostPicture(bomb, rule));
    EXPECT_LT(took.elapsed(), 200);
    EXPECT_LT(testing::peakResidentBytes() - before, 16ll << 20);
}

// Decoding happens on the queue, never on the caller's thread; the newest picture of a key wins.
TEST(PictureDecodes, OnItsQueueNewestOfAKeyWins) {
    auto queue = std::make_shared<ManualScheduler>();
    PictureDecodes decodes(queue);
    std::vector<std::string> done;
    // Makes a callback that notes its name with the picture's width, or with "none" when there is
    // no picture. The widths 4 and 5 tell the two requests for icon/a apart.
    const auto record = [&done](std::string name) {
        return [&done, name](std::optional<QImage> image) { done.push_back(name + (image ? " " + std::to_string(image->width()) : " none")); };
    };
    decodes.decode("icon/a", encoded("PNG", QSize(4, 4)), HostPictureRule::icon(), record("a old"));
    decodes.decode("icon/b", corpus("png-text-bomb"), HostPictureRule::icon(), record("b"));
    decodes.decode("icon/a", encoded("PNG", QSize(5, 5)), HostPictureRule::icon(), record("a new"));
    EXPECT_TRUE(done.empty()) << "nothing decodes on the caller's thread";
    queue->runPending();
    // The newer request takes the place of the older one, ahead of icon/b, and the older callback
    // is not called. A refused picture still calls back, without an image.
    EXPECT_EQ(done, (std::vector<std::string>{"a new 5", "b none"}));
}

TEST(PictureDecodes, WaitingBytesAreBounded) {
    auto queue = std::make_shared<ManualScheduler>();
    PictureDecodes decodes(queue);
    int decoded = 0;
    // Four of these fill the limit exactly, so the limit itself still fits.
    const Bytes big(PictureDecodes::waitingLimit / 4, 0);
    // Every key is different, so no request replaces another and the byte limit alone decides.
    for (int i = 0; i < 8; ++i)
        decodes.decode("thumb/" + std::to_string(i), big, HostPictureRule::thumbnail(), [&decoded](auto) { ++decoded; });
    queue->runPending();
    // This counts callbacks and not pictures: zero bytes are no valid picture, yet each accepted
    // request reports back.
    EXPECT_EQ(decoded, 4);
}

} // namespace
} // namespace tovi
