/*
 * Works out how coded samples become colours on an SDR screen. A VideoColor built from codec tags,
 * or the forced HDR one, selects the matrix from yuvToRgb, and the resulting R'G'B' is decoded to
 * light, rolled off, moved to BT.709 primaries and encoded again as the description requires.
 * Those steps exist twice, exactly in mapToDisplay and with tabulated curves in DisplayMapping, so
 * a change to their order or constants has to be made in both.
 */
#include "video/VideoColor.h"

#include <algorithm>
#include <cmath>

namespace tovi {

VideoColor VideoColor::fromCodec(AVColorSpace space, AVColorRange range, AVColorTransferCharacteristic transfer,
                                 AVColorPrimaries primaries) {
    VideoColor color;
    switch (space) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        color.matrix = VideoMatrix::bt601;
        break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        color.matrix = VideoMatrix::bt2020;
        break;
    // Every other colour space, unspecified included, is treated as BT.709.
    default:
        color.matrix = VideoMatrix::bt709;
        break;
    }
    // Only an explicit full-range tag counts; an unspecified range is read as limited.
    color.fullRange = range == AVCOL_RANGE_JPEG;
    if (transfer == AVCOL_TRC_SMPTE2084)
        color.transfer = VideoTransfer::pq;
    else if (transfer == AVCOL_TRC_ARIB_STD_B67)
        color.transfer = VideoTransfer::hlg;
    color.bt2020Primaries = primaries == AVCOL_PRI_BT2020;
    return color;
}

VideoColor VideoColor::hdr10(bool fullRange) {
    return {VideoMatrix::bt2020, fullRange, VideoTransfer::pq, true};
}

// Each row starts from Y' and adds the chroma differences given by the luma weights kr and kb; kg
// is what remains of 1. Scaling from storage to code values and the range offsets are folded in,
// so a pixel costs one matrix product.
ColorMatrix yuvToRgb(const VideoColor& color, int depth, double storageMaximum) {
    double kr = 0.2126, kb = 0.0722;
    if (color.matrix == VideoMatrix::bt601) {
        kr = 0.299;
        kb = 0.114;
    } else if (color.matrix == VideoMatrix::bt2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1.0 - kr - kb;
    const double codeMaximum = std::ldexp(1.0, depth) - 1.0;
    // Limited-range levels are defined for 8 bits and grow with the depth: at 10 bits the step is
    // 4, so white is 235 * 4 = 940 and black 64.
    const double step = std::ldexp(1.0, depth - 8);
    // A sample s (0...1 of the storage) is the code value s · storageMaximum.
    double yScale, yOffset, cScale, cOffset;
    if (color.fullRange) {
        yScale = storageMaximum / codeMaximum;
        yOffset = 0.0;
        cScale = yScale;
        // The neutral chroma code is 2^(depth - 1), slightly above half of the full range: 128 /
        // 255 = 0.50196 for 8 bits. Using 0.5 would tint greys.
        cOffset = -std::ldexp(1.0, depth - 1) / codeMaximum;
    } else {
        yScale = storageMaximum / (219.0 * step);
        yOffset = -16.0 / 219.0;
        cScale = storageMaximum / (224.0 * step);
        cOffset = -128.0 / 224.0;
    }
    // Y' = yScale·y + yOffset, Cb = cScale·cb + cOffset (−0.5...0.5), Cr likewise.
    const double rCr = 2.0 * (1.0 - kr);
    // For BT.709 this is 1.8556; limited range multiplies it by 255 / 224 for 8-bit samples,
    // giving a Cb-to-blue coefficient of 2.11.
    const double bCb = 2.0 * (1.0 - kb);
    const double gCb = -2.0 * kb * (1.0 - kb) / kg;
    const double gCr = -2.0 * kr * (1.0 - kr) / kg;
    // Cb and Cr share one offset, so it can be gathered in the fourth column. Red in limited-range
    // BT.709 gets -0.0731 + 1.5748 * -0.5714 = -0.973.
    auto row = [&](double fCb, double fCr) {
        return std::array<double, 4>{yScale, fCb * cScale, fCr * cScale, yOffset + (fCb + fCr) * cOffset};
    };
    const auto r = row(0.0, rCr), g = row(gCb, gCr), b = row(bCb, 0.0);
    ColorMatrix m{};
    for (int i = 0; i < 4; ++i) {
        m[static_cast<std::size_t>(i)] = static_cast<float>(r[static_cast<std::size_t>(i)]);
        m[static_cast<std::size_t>(4 + i)] = static_cast<float>(g[static_cast<std::size_t>(i)]);
        m[static_cast<std::size_t>(8 + i)] = static_cast<float>(b[static_cast<std::size_t>(i)]);
    }
    return m;
}

namespace {

constexpr float referenceWhite = 203.0f; // cd/m² of SDR white
constexpr float peakWhite = 1000.0f;     // cd/m² mapped to the screen's white
constexpr float knee = 0.75f;            // below this fraction of SDR white, light passes unchanged

// The PQ curve gives absolute light: a signal of 1 yields 10000 cd/m². Very dark signals can bring
// p below c1, and the max keeps a negative base out of the fractional power, which would return
// NaN.
float pqToNits(float encoded) {
    constexpr float m1 = 0.1593017578125f, m2 = 78.84375f;
    constexpr float c1 = 0.8359375f, c2 = 18.8515625f, c3 = 18.6875f;
    const float p = std::pow(std::clamp(encoded, 0.0f, 1.0f), 1.0f / m2);
    return 10000.0f * std::pow(std::max(p - c1, 0.0f) / (c2 - c3 * p), 1.0f / m1);
}

// The two branches meet at 0.5, which gives 1/12; a signal of 1 gives scene light of 1.
float hlgToScene(float encoded) {
    constexpr float a = 0.17883277f, b = 0.28466892f, c = 0.55991073f;
    const float e = std::clamp(encoded, 0.0f, 1.0f);
    return e <= 0.5f ? e * e / 3.0f : (std::exp((e - c) / a) + b) / 12.0f;
}

// Rolls light above the knee off so that the peak lands on 1 (light relative to SDR white).
float rollOff(float light) {
    if (light <= knee)
        return light;
    // x measures light above the knee in units of the room left below 1, and xw is the peak on
    // that scale, about 16.7. At x = xw the fraction is exactly 1, so the peak lands on 1. SDR
    // white has x = 1 and comes out near 0.875; the min holds anything beyond the peak.
    const float x = (light - knee) / (1.0f - knee);
    const float xw = (peakWhite / referenceWhite - knee) / (1.0f - knee);
    return std::min(1.0f, knee + (1.0f - knee) * x * (1.0f + x / (xw * xw)) / (1.0f + x));
}

float srgbEncode(float linear) {
    const float v = std::clamp(linear, 0.0f, 1.0f);
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// Each row sums to about 1, so white and greys pass unchanged. Saturated BT.2020 colours leave the
// range, as pure green gives red -0.5876, so callers must clamp before raising to a power.
inline std::array<float, 3> bt2020To709(std::array<float, 3> c) {
    return {1.6605f * c[0] - 0.5876f * c[1] - 0.0728f * c[2], -0.1246f * c[0] + 1.1329f * c[1] - 0.0083f * c[2],
            -0.0182f * c[0] - 0.1006f * c[1] + 1.1187f * c[2]};
}

} // namespace

// Matrix and range do not matter here, since yuvToRgb has dealt with them before mapping.
bool needsDisplayMapping(const VideoColor& color) {
    return color.transfer != VideoTransfer::sdr || color.bt2020Primaries;
}

std::array<float, 3> mapToDisplay(const VideoColor& color, std::array<float, 3> rgb) {
    if (!needsDisplayMapping(color))
        return rgb;
    std::array<float, 3> light{};
    if (color.transfer == VideoTransfer::sdr) {
        // SDR wide gamut: BT.1886 light, new primaries, the same encoding back.
        for (std::size_t i = 0; i < 3; ++i)
            light[i] = std::pow(std::clamp(rgb[i], 0.0f, 1.0f), 2.4f);
        light = bt2020To709(light);
        for (auto& v : light)
            v = std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / 2.4f);
        return light;
    }
    if (color.transfer == VideoTransfer::pq) {
        for (std::size_t i = 0; i < 3; ++i)
            light[i] = pqToNits(rgb[i]) / referenceWhite;
    } else {
        // HLG: scene light through the reference OOTF of a 1000 cd/m² display (system gamma 1.2).
        std::array<float, 3> scene{};
        for (std::size_t i = 0; i < 3; ++i)
            scene[i] = hlgToScene(rgb[i]);
        const float ys = 0.2627f * scene[0] + 0.6780f * scene[1] + 0.0593f * scene[2];
        // The exponent is the system gamma less 1, because the gain multiplies light that is
        // already linear. An HLG grey of 0.75 has scene light 0.265 and a gain of 3.78, which puts
        // it at 1, SDR white.
        const float gain = peakWhite * std::pow(std::max(ys, 1e-6f), 0.2f) / referenceWhite;
        for (std::size_t i = 0; i < 3; ++i)
            light[i] = scene[i] * gain;
    }
    // Roll off on the brightest channel so hues keep their ratios.
    const float brightest = std::max({light[0], light[1], light[2]});
    // One ratio serves all three channels: (2, 1, 0.5) has a brightest value of 2, which rolls off
    // to 0.962, so the result is (0.962, 0.481, 0.241). The test also rules out a division by zero
    // for black.
    if (brightest > knee) {
        const float ratio = rollOff(brightest) / brightest;
        for (auto& v : light)
            v *= ratio;
    }
    if (color.bt2020Primaries)
        light = bt2020To709(light);
    for (auto& v : light)
        v = srgbEncode(v);
    return light;
}

} // namespace tovi

namespace tovi {

namespace {

template <typename Curve>
std::vector<float> tabulate(Curve curve) {
    // The extra entry gives the last interval an end point, so an input of exactly 1 has its own
    // value.
    constexpr int entries = 8192;
    std::vector<float> table(entries + 1);
    for (int i = 0; i <= entries; ++i)
        table[static_cast<std::size_t>(i)] = curve(static_cast<float>(i) / entries);
    return table;
}

} // namespace

// An empty decode_ is the mark for no mapping, and both map and applyRow test it before reading a
// table. gain_ is filled for HLG alone, the one transfer that reads it.
DisplayMapping::DisplayMapping(const VideoColor& color) : color_(color) {
    if (!needsDisplayMapping(color))
        return;
    if (color.transfer == VideoTransfer::sdr) {
        decode_ = tabulate([](float v) { return std::pow(v, 2.4f); });
        encode_ = tabulate([](float v) { return std::pow(v, 1.0f / 2.4f); });
        return;
    }
    if (color.transfer == VideoTransfer::pq)
        decode_ = tabulate([](float v) { return pqToNits(v) / referenceWhite; });
    else {
        decode_ = tabulate(hlgToScene);
        gain_ = tabulate([](float ys) { return peakWhite * std::pow(std::max(ys, 1e-6f), 0.2f) / referenceWhite; });
    }
    encode_ = tabulate(srgbEncode);
}

[[gnu::always_inline]] inline float DisplayMapping::read(const std::vector<float>& table, float at) {
    const float last = static_cast<float>(table.size() - 1);
    const float place = std::clamp(at, 0.0f, 1.0f) * last;
    // Capping the index at the last interval keeps below + 1 inside the table. An input of 1 has
    // place 8192, takes interval 8191 with t = 1 and so returns the last entry.
    const auto below = std::min(static_cast<std::size_t>(place), table.size() - 2);
    const float t = place - static_cast<float>(below);
    return table[below] + (table[below + 1] - table[below]) * t;
}

// Follows mapToDisplay step by step, except that decoding, HLG gain and encoding are table
// lookups. The roll-off is still calculated, since its input is not limited to 0...1.
[[gnu::always_inline]] inline std::array<float, 3> DisplayMapping::map(std::array<float, 3> rgb) const {
    if (decode_.empty())
        return rgb;
    std::array<float, 3> light{};
    for (std::size_t i = 0; i < 3; ++i)
        light[i] = read(decode_, rgb[i]);
    if (color_.transfer == VideoTransfer::sdr) {
        light = bt2020To709(light);
        // The power's slope has no bound at black: the darkest light is encoded exactly.
        for (auto& v : light)
            v = v < 0.004f ? std::pow(std::max(v, 0.0f), 1.0f / 2.4f) : read(encode_, v);
        return light;
    }
    if (color_.transfer == VideoTransfer::hlg) {
        const float gain = read(gain_, 0.2627f * light[0] + 0.6780f * light[1] + 0.0593f * light[2]);
        for (auto& v : light)
            v *= gain;
    }
    const float brightest = std::max({light[0], light[1], light[2]});
    if (brightest > knee) {
        const float ratio = rollOff(brightest) / brightest;
        for (auto& v : light)
            v *= ratio;
    }
    if (color_.bt2020Primaries)
        light = bt2020To709(light);
    // Primaries conversion can leave channels below 0 or above 1; read clamps its position, so
    // they end at the first or last entry.
    for (auto& v : light)
        v = read(encode_, v);
    return light;
}

std::array<float, 3> DisplayMapping::operator()(std::array<float, 3> rgb) const { return map(rgb); }

// `rgb` must hold 3 * count floats. When no mapping is needed the row is left as it is.
void DisplayMapping::applyRow(float* rgb, int count) const {
    if (decode_.empty())
        return;
    for (int i = 0; i < count; ++i, rgb += 3) {
        const auto out = map({rgb[0], rgb[1], rgb[2]});
        rgb[0] = out[0];
        rgb[1] = out[1];
        rgb[2] = out[2];
    }
}

} // namespace tovi
