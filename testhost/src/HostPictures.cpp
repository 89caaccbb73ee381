/*
 * Draws the small made-up pictures that stand for windows and applications. thumbnail and icon
 * each pick a colour from an identifier and pass a function that colours one pixel to an encoder:
 * jpeg, which uses libavcodec, or png, which writes the format by hand. jpeg returns no bytes when
 * the encoder is absent or fails.
 */
#include "testhost/HostPictures.h"

#include <array>
#include <functional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace tovi::testhost::HostPictures {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// Seeds that differ by a multiple of six share a colour: 1 and 7 both give the second one.
Rgb hue(std::uint32_t seed) {
    static constexpr std::array<Rgb, 6> colours{{{232, 112, 96}, {96, 168, 232}, {120, 200, 120},
                                                 {240, 190, 80}, {170, 120, 220}, {80, 200, 200}}};
    return colours[seed % colours.size()];
}

using Painter = std::function<Rgb(int x, int y)>;

// --- PNG: stored (uncompressed) deflate blocks, so no compressor is needed.

std::uint32_t crc(const std::uint8_t* data, std::size_t size, std::uint32_t c = 0xFFFFFFFFu) {
    // Built once, on the first call. Entry n is the result of pushing the byte n through eight
    // single-bit steps, lowest bit first, which is the bit order PNG uses.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t v = n;
            for (int k = 0; k < 8; ++k) v = v & 1 ? 0xEDB88320u ^ (v >> 1) : v >> 1;
            t[n] = v;
        }
        return t;
    }();
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    // The final inversion is left to chunk.
    return c;
}

// Highest byte first, as PNG stores its numbers.
void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the checksum covers the type letters too, hence the
// joined body.
void chunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

Bytes png(int width, int height, const Painter& paint) {
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            const auto c = paint(x, y);
            raw.insert(raw.end(), {c.r, c.g, c.b});
        }
    }
    Bytes z{0x78, 0x01};
    // A stored block has a 16-bit length, so the rows are cut into pieces of at most 65535 bytes.
    // An icon has 64 rows of 193 bytes, 12352 in all, and fits in one.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // Low byte first, then the same length with its bits inverted: 12352 is written as 40 30
        // BF CF.
        z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    // Adler-32 over the bytes before packing, which ends a zlib stream. Reducing at each step
    // keeps both sums small.
    std::uint32_t a = 1, b = 0;
    for (const auto byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

// --- JPEG through the mjpeg encoder.

Bytes jpeg(int width, int height, const Painter& paint) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return {};
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    Bytes out;
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    context->time_base = {1, 25};
    // Format and size have to be set before av_frame_get_buffer, which works out the planes from
    // them.
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = width;
    frame->height = height;
    if (avcodec_open2(context, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto c = paint(x, y);
                // A row in memory can be longer than the picture is wide, so rows are reached
                // through linesize.
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<std::uint8_t>(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
                // Each 2 by 2 block takes its colour from its top left pixel.
                if (x % 2 == 0 && y % 2 == 0) {
                    frame->data[1][(y / 2) * frame->linesize[1] + x / 2] =
                        static_cast<std::uint8_t>(128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b);
                    frame->data[2][(y / 2) * frame->linesize[2] + x / 2] =
                        static_cast<std::uint8_t>(128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b);
                }
            }
        // The null frame tells the encoder that no more follow, so it hands out a picture it may
        // be holding back.
        if (avcodec_send_frame(context, frame) == 0 && avcodec_send_frame(context, nullptr) == 0 &&
            avcodec_receive_packet(context, packet) == 0)
            out.assign(packet->data, packet->data + packet->size);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

} // namespace

Bytes thumbnail(std::uint32_t windowID) {
    const auto body = hue(windowID);
    return jpeg(192, 120, [body](int x, int y) -> Rgb {
        if (y < 14) return {236, 236, 240};                             // title bar
        if (y >= 30 && y < 36 && x >= 16 && x < 150) return {60, 60, 70}; // a line of text
        if (y >= 46 && y < 52 && x >= 16 && x < 110) return {60, 60, 70};
        return body;
    });
}

// The result of std::hash is left to the library, so colours may differ between builds but not
// within a run.
Bytes icon(const std::string& bundleID) {
    const auto colour = hue(static_cast<std::uint32_t>(std::hash<std::string>{}(bundleID)));
    return png(64, 64, [colour](int x, int y) -> Rgb {
        const int dx = x - 32, dy = y - 32;
        if (dx * dx + dy * dy < 18 * 18) return {255, 255, 255};
        return colour;
    });
}

} // namespace tovi::testhost::HostPictures
