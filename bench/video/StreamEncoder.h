#pragma once

// Synthetic HEVC streams for the latency harness, encoded in-process with libavcodec: a moving
// gradient with a bouncing block, so every picture carries real residuals.

#include <string>

#include "testing/HevcStream.h"

namespace tovi::bench {

struct StreamRecipe {
    std::string name;
    int width;
    int height;
    int pixelFormat; // AVPixelFormat of the coded pictures
    int frames;
    int keyframeInterval = 1000; // pictures from one key frame to the next
};

// Nothing (an empty stream) when the encoder is missing or refuses the format.
testing::HevcStream encodeStream(const StreamRecipe& recipe);

} // namespace tovi::bench
