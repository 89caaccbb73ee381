#pragma once

// Where a session hands the Mac's pictures. The session calls these on its network queue; an
// implementation copies what it keeps and never blocks the caller on decoding.

#include <functional>

#include "tovi/core/Bytes.h"
#include "tovi/core/ParameterSets.h"

namespace tovi {

class VideoSink {
public:
    virtual ~VideoSink() = default;

    // New parameter sets for the HEVC stream (`motion`: the 4:4:4 motion stream).
    virtual void apply(const ParameterSets& sets, bool motion) = 0;
    // One access unit of 4-byte length-prefixed NAL units.
    virtual void enqueue(ByteView data, bool isKeyframe, bool motion) = 0;
    // One colour-frame payload as it arrived, header bytes included.
    virtual void enqueueColor(ByteView data) = 0;
    // Forget the stream: the next picture shown comes after a key frame.
    virtual void clear() = 0;
    virtual void setExpectsHDR(bool expects) = 0;

    // Called (on any thread) when the sink dropped pictures and needs a key frame to go on;
    // once per drop, not once per picture. The session asks the host for one.
    virtual void setKeyframeRequest(std::function<void()> request) = 0;
};

}  // namespace tovi
