#pragma once

// The picture path on the network queue: the last parameter sets, the kept colour base, the
// picture bookkeeping and the display view's sink. The sink is installed from the main thread
// and read on the network queue, so it sits behind a lock; everything else belongs to the
// network queue alone. The display is cleared on the main thread, its contract's thread; a sink
// call of the ended session that was already on its way is dropped, not run after the clear,
// until the next session's reading starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tovi/color/ToviColorFrame.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/session/VideoSink.h"

namespace tovi {

class VideoPath {
public:
    // `wallClock`: seconds since 1970, for the pictures' ages.
    explicit VideoPath(std::function<double()> wallClock);

    // Any thread. A sink installed in the middle of a stream gets the HDR expectation and the last
    // parameter sets before anything else reaches it: at the next picture, or at `replay`, which
    // the owner posts to the network queue, whichever comes first.
    void setSink(std::shared_ptr<VideoSink> sink);
    std::shared_ptr<VideoSink> sink() const;

    // --- Network queue.
    // Hands the HDR expectation and the last parameter sets to a newly installed sink, once.
    void replay();
    void parameterSets(const ParameterSets& sets, bool motion);
    void picture(const StreamHeader& header, ByteView payload, bool motion);
    void colorFrame(const StreamHeader& header, Bytes payload);
    // True when a new colour base must be asked for (once per outstanding request).
    bool colorDelta(const StreamHeader& header, ByteView payload);
    // A colour state other than "on" drops the base and ends an outstanding request.
    void colorState(std::uint8_t state);
    void expectHDR(bool expects);
    // The session ended: base, request, parameter sets and the HDR expectation are forgotten.
    void reset();
    // A session connection starts reading: the sink takes calls again after `clearDisplay`.
    void sessionStarts();

    // --- Main thread.
    // The display behind the sink forgets its picture and waits for a key frame; sink calls stop
    // until `sessionStarts`.
    void clearDisplay();

    struct Bookkeeping {
        std::vector<double> frameAgeSamples; // milliseconds
        std::int64_t frameCounter = 0;
        std::int64_t videoByteCount = 0;
    };
    Bookkeeping takeBookkeeping();
    const std::optional<ParameterSets>& lastParameterSets() const { return lastParameterSets_; }
    bool lastSetsAreMotion() const { return lastSetsAreMotion_; }
    bool awaitingColorBase() const { return awaitingColorBase_; }
    const std::optional<ToviColorFrame>& colorBase() const { return previousColor_; }

private:
    void count(const StreamHeader& header, std::size_t bytes);
    // The current sink, given first what it has not had since it was installed.
    std::shared_ptr<VideoSink> target();
    // Runs `call` on the current sink unless the display was cleared since the session started.
    template <typename Call>
    void toSink(Call&& call);

    std::function<double()> wallClock_;

    // Held across every sink call and while the clear closes the path, so none of the ended
    // session's calls lands after the clear. Taken before `sinkLock_`.
    std::mutex callLock_;
    bool cleared_ = false; // under callLock_
    mutable std::mutex sinkLock_;
    std::shared_ptr<VideoSink> sink_;
    bool replayDue_ = false; // the sink has not had the HDR expectation and the last sets yet

    std::optional<ParameterSets> lastParameterSets_;
    bool lastSetsAreMotion_ = false;
    std::optional<ToviColorFrame> previousColor_;
    bool awaitingColorBase_ = false;
    bool expectsHDR_ = false;
    Bookkeeping bookkeeping_;
};

} // namespace tovi
