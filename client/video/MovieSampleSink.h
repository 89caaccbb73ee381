#pragma once

#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"
#include "video/VideoPicture.h"

namespace tovi {

// Receives every sample the display view shows, for recording. Called on the view's decode
// queue; an implementation takes its own lock and never reports back to the caller.
class MovieSampleSink {
public:
    enum class Codec { hevc, proRes, image };
    struct Sample {
        Codec codec = Codec::hevc;
        ByteView data;               // hevc: length-prefixed NAL units; proRes: one frame
        const ParameterSets* sets = nullptr; // hevc: the installed parameter sets
        QSize size;                  // the picture's size
        PictureRef picture;          // image: the converted motion picture
    };

    virtual ~MovieSampleSink() = default;
    virtual void append(const Sample& sample, bool keyframe) = 0;
};

} // namespace tovi
