/*
 * Paints a moving test picture in software, as one luma plane and two chroma planes of half its
 * width and height. render() copies a cached background, then draws a square placed by the frame
 * number and a clock showing the wall time. Because every frame starts from the clean background,
 * nothing of the previous one has to be erased. The background is repainted only when the size or
 * the tint changes, and the returned picture is overwritten by the next render().
 */
#include "testhost/SyntheticDesktop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

namespace tovi::testhost {
namespace {

struct Colour {
    std::uint8_t y, u, v;
};

// Fills a rectangle of luma and the chroma samples it covers; clipped to the picture.
void fill(Picture& p, int x, int y, int w, int h, Colour c) {
    const int x0 = std::clamp(x, 0, p.width), x1 = std::clamp(x + w, 0, p.width);
    const int y0 = std::clamp(y, 0, p.height), y1 = std::clamp(y + h, 0, p.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int row = y0; row < y1; ++row) {
        std::memset(p.y.data() + static_cast<std::size_t>(row) * p.width + x0, c.y, static_cast<std::size_t>(x1 - x0));
    }
    const int cw = p.width / 2;
    // One chroma sample covers 2 × 2 luma samples, so the range is rounded outwards: luma rows 3
    // to 5 (y0 = 3, y1 = 6) touch chroma rows 1 and 2.
    for (int row = y0 / 2; row < (y1 + 1) / 2; ++row) {
        const auto offset = static_cast<std::size_t>(row) * cw + x0 / 2;
        const auto count = static_cast<std::size_t>((x1 + 1) / 2 - x0 / 2);
        std::memset(p.u.data() + offset, c.u, count);
        std::memset(p.v.data() + offset, c.v, count);
    }
}

// Seven segments a..g of each digit, bit 0 = a (top), clockwise, g the middle bar.
constexpr std::array<std::uint8_t, 10> segments = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Draws one character of the clock (a digit, ':' or '.') with its top-left at (x, y) in a cell
// `size` wide and 2 × `size` tall; returns the width it used.
int drawGlyph(Picture& p, char glyph, int x, int y, int size, Colour ink) {
    const int t = std::max(2, size / 5); // stroke
    if (glyph == ':') {
        fill(p, x + t, y + size / 2, t, t, ink);
        fill(p, x + t, y + size + size / 2, t, t, ink);
        return 3 * t;
    }
    if (glyph == '.') {
        fill(p, x + t, y + 2 * size - t, t, t, ink);
        return 3 * t;
    }
    // Other characters draw nothing but still take up a cell.
    if (glyph < '0' || glyph > '9') return size;
    const auto bits = segments[static_cast<std::size_t>(glyph - '0')];
    // Bars stop one stroke short of the cell and the result adds another, which leaves a gap of
    // two strokes: size 30 has stroke 6, draws 24 wide and advances 36.
    const int w = size - t;
    const int h = size;
    auto on = [&](int s) { return (bits >> s) & 1; };
    if (on(0)) fill(p, x, y, w, t, ink);             // a
    if (on(1)) fill(p, x + w - t, y, t, h, ink);     // b
    if (on(2)) fill(p, x + w - t, y + h, t, h, ink); // c
    if (on(3)) fill(p, x, y + 2 * h - t, w, t, ink); // d
    if (on(4)) fill(p, x, y + h, t, h, ink);         // e
    if (on(5)) fill(p, x, y, t, h, ink);             // f
    if (on(6)) fill(p, x, y + h - t / 2, w, t, ink); // g
    return size + t;
}

std::string clockText(double wallClock) {
    const auto seconds = static_cast<std::time_t>(std::floor(wallClock));
    std::tm local{};
    localtime_r(&seconds, &local);
    // Cut off, not rounded, so 59.97 seconds reads 59.9 and never shows a tenth that has not
    // begun.
    const int tenths = std::clamp(static_cast<int>((wallClock - std::floor(wallClock)) * 10), 0, 9);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%d", local.tm_hour, local.tm_min, local.tm_sec, tenths);
    return text;
}

// A triangle wave over 0...span, advancing `step` per frame.
int bounce(std::uint64_t frame, int step, int span) {
    // Also keeps the period below from being zero, which would divide by zero.
    if (span <= 0) return 0;
    const auto period = static_cast<std::uint64_t>(2 * span);
    const auto at = static_cast<int>((frame * static_cast<std::uint64_t>(step)) % period);
    // With step 3 and span 10 the period is 20: frame 3 is at 9 going out, frame 5 reaches 15 and
    // so is at 5 on the way back.
    return at <= span ? at : 2 * span - at;
}

} // namespace

int SyntheticDesktop::squareSize(int width, int height) {
    // A sixth of the shorter side, at least 4 and rounded down to even: 1280 × 720 gives 120, and
    // a shorter side of 766 gives 127, then 126.
    return std::max(4, std::min(width, height) / 6) & ~1;
}

std::pair<int, int> SyntheticDesktop::squareAt(int width, int height, std::uint64_t frameNumber) {
    const int side = squareSize(width, height);
    const int step = std::max(2, width / 96);
    // The position depends on nothing but the size and frame number, so it can be worked out
    // without rendering. At 1280 wide the steps are 13 across and 8 down.
    return {bounce(frameNumber, step, width - side), bounce(frameNumber, std::max(1, step * 2 / 3), height - side)};
}

void SyntheticDesktop::paintBackground(std::uint32_t tint) {
    auto& p = background_;
    // Vertical luma gradient, chroma from the tint so each source has its own colour.
    for (int row = 0; row < p.height; ++row) {
        // Runs from 40 in the top row to 100 in the bottom one; the max() avoids dividing by zero
        // for a single row.
        const auto level = static_cast<std::uint8_t>(40 + 60 * row / std::max(1, p.height - 1));
        std::memset(p.y.data() + static_cast<std::size_t>(row) * p.width, level, static_cast<std::size_t>(p.width));
    }
    // The product wraps at 32 bits, spreading neighbouring tints apart. U and V use different bits
    // of it and stay within 64 to 191; tint 0 has a fixed colour of its own.
    const auto hash = tint * 2654435761u;
    std::fill(p.u.begin(), p.u.end(), static_cast<std::uint8_t>(tint == 0 ? 150 : 64 + (hash >> 8) % 128));
    std::fill(p.v.begin(), p.v.end(), static_cast<std::uint8_t>(tint == 0 ? 110 : 64 + (hash >> 16) % 128));
    backgroundTint_ = tint;
}

const Picture& SyntheticDesktop::render(int width, int height, double wallClock, std::uint64_t frameNumber,
                                        std::uint32_t tint) {
    if (background_.width != width || background_.height != height) {
        background_.resize(width, height);
        picture_.resize(width, height);
        // Resizing does not paint, so the remembered tint is dropped to make the test below paint
        // again.
        backgroundTint_ = 0xFFFFFFFF;
    }
    if (backgroundTint_ != tint) paintBackground(tint);
    picture_.y = background_.y;
    picture_.u = background_.u;
    picture_.v = background_.v;

    const int side = squareSize(width, height);
    const auto [sx, sy] = squareAt(width, height, frameNumber);
    fill(picture_, sx, sy, side, side, Colour{210, 60, 200});

    const int glyph = std::max(4, height / 14);
    int x = glyph / 2;
    const int y = height - 2 * glyph - glyph / 2;
    // Each glyph returns its advance, which places the next one. Chroma 128 is neutral, so the
    // clock is near white on any tint.
    for (const char c : clockText(wallClock)) x += drawGlyph(picture_, c, x, y, glyph, Colour{235, 128, 128});
    return picture_;
}

} // namespace tovi::testhost
