#pragma once

// A recorded HEVC stream (Annex B, as encoders and `ffmpeg -c copy` write it) in the form a host
// sends it: the parameter sets apart, and one access unit per picture with 4-byte NAL lengths.
// The reference host plays one at its rate, so a client and another player see the very same
// pictures; tests and benchmarks split their encoded streams with it too.

#include <string>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"

namespace tovi {

struct RecordedStream {
    struct AccessUnit {
        Bytes data;
        bool keyframe = false; // an IRAP picture: decodable without what came before
    };
    ParameterSets sets; // the first VPS, SPS and PPS of the stream; header length 4
    std::vector<AccessUnit> pictures;

    // Parameter sets after the first ones are left out (a recording keeps one description);
    // access unit delimiters are dropped, prefix units go with the picture after them.
    static RecordedStream split(ByteView annexB);
    // The file split; empty (no sets, no pictures) when it cannot be read.
    static RecordedStream read(const std::string& path);
};

} // namespace tovi
