#pragma once

#include <array>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace tovi {

// How the samples of a decoded picture turn into display colours.
enum class VideoMatrix { bt601, bt709, bt2020 };
// `sdr` is shown as it is; PQ and HLG are tone-mapped to an SDR screen.
enum class VideoTransfer { sdr, pq, hlg };

struct VideoColor {
    VideoMatrix matrix = VideoMatrix::bt709;
    bool fullRange = false;
    VideoTransfer transfer = VideoTransfer::sdr;
    bool bt2020Primaries = false;

    // Unspecified fields read as BT.709 limited range, the screen's own colours.
    static VideoColor fromCodec(AVColorSpace space, AVColorRange range, AVColorTransferCharacteristic transfer,
                                AVColorPrimaries primaries);
    // The forced HDR description: BT.2020 primaries and matrix with the PQ transfer.
    static VideoColor hdr10(bool fullRange);

    bool operator==(const VideoColor&) const = default;
};

// Row-major 3 x 4 matrix: (R', G', B') = M · (Y, Cb, Cr, 1) for samples as a texture reads them
// (code value / storage maximum).
using ColorMatrix = std::array<float, 12>;

// `depth` is the coded bit depth; `storageMaximum` the largest value of the sample's storage
// (255 for 8-bit planes, 65535 for 16-bit planes that hold 9 to 16 significant bits).
ColorMatrix yuvToRgb(const VideoColor& color, int depth, double storageMaximum);

// What an SDR screen shows (encoded R'G'B', 0...1) for the non-linear R'G'B' of a picture: PQ and
// HLG are brought to display light with SDR white at 203 cd/m², highlights rolled off towards the
// 1000 cd/m² peak, BT.2020 primaries mapped into BT.709. The fragment shader does the same steps.
std::array<float, 3> mapToDisplay(const VideoColor& color, std::array<float, 3> rgb);

// True when `mapToDisplay` changes anything for this colour description.
bool needsDisplayMapping(const VideoColor& color);

// `mapToDisplay` for a whole picture on the CPU: the same steps with each curve read from a table
// made once per colour description (the curves' powers cost more than the rest of a picture's
// conversion), within half a level of 8-bit output of the exact steps.
class DisplayMapping {
public:
    explicit DisplayMapping(const VideoColor& color);
    std::array<float, 3> operator()(std::array<float, 3> rgb) const;
    // The same for `count` pixels of interleaved R'G'B', in place: one call a row, so the steps
    // are compiled into the row's loop rather than called for every pixel.
    void applyRow(float* rgb, int count) const;

private:
    std::array<float, 3> map(std::array<float, 3> rgb) const;
    static float read(const std::vector<float>& table, float at); // at 0...1, linear between entries

    VideoColor color_;
    std::vector<float> decode_; // signal -> light: BT.1886 (SDR), relative to SDR white (PQ), scene (HLG)
    std::vector<float> gain_;   // HLG: scene luminance -> the OOTF's gain
    std::vector<float> encode_; // light -> signal: back through BT.1886 (SDR), sRGB (PQ, HLG)
};

} // namespace tovi
