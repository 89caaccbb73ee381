/*
 * Feeds one session's video to a replaceable sink and remembers enough to bring a new sink up to
 * date. Frame calls update the counters, then go through toSink, which holds callLock_ for the
 * whole sink call and drops everything between clearDisplay and sessionStarts. setSink only swaps
 * the pointer and marks a replay; the next call let through delivers it. The remembered sets,
 * colour base and counters have no lock, so the calls that use them must not overlap.
 */
#include "session/VideoPath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovi {

VideoPath::VideoPath(std::function<double()> wallClock) : wallClock_(std::move(wallClock)) {}

void VideoPath::setSink(std::shared_ptr<VideoSink> sink) {
    std::lock_guard guard(sinkLock_);
    sink_ = std::move(sink);
    replayDue_ = sink_ != nullptr;
}

std::shared_ptr<VideoSink> VideoPath::target() {
    std::shared_ptr<VideoSink> current;
    bool due = false;
    {
        std::lock_guard guard(sinkLock_);
        current = sink_;
        due = std::exchange(replayDue_, false);
    }
    // Runs after sinkLock_ is released, so setSink never waits for a sink's work.
    if (current && due) {
        current->setExpectsHDR(expectsHDR_);
        if (lastParameterSets_) current->apply(*lastParameterSets_, lastSetsAreMotion_);
    }
    return current;
}

template <typename Call>
void VideoPath::toSink(Call&& call) {
    std::lock_guard guard(callLock_);
    // Returning before target() keeps a pending replay for the first call after sessionStarts.
    if (cleared_) return;
    if (auto current = target()) call(*current);
}

void VideoPath::replay() {
    toSink([](VideoSink&) {});
}

std::shared_ptr<VideoSink> VideoPath::sink() const {
    std::lock_guard guard(sinkLock_);
    return sink_;
}

void VideoPath::parameterSets(const ParameterSets& sets, bool motion) {
    // A newly installed sink gets the earlier sets first, then these.
    toSink([&](VideoSink& sink) { sink.apply(sets, motion); });
    // Kept even if no sink took them, for one installed later.
    lastParameterSets_ = sets;
    lastSetsAreMotion_ = motion;
}

void VideoPath::count(const StreamHeader& header, std::size_t bytes) {
    // Milliseconds: a clock at 100.5 and a timestamp of 100.25 give 250. A sender's clock running
    // ahead would give a negative age, which counts as 0.
    const double age = (wallClock_() - header.timestamp) * 1000;
    if (std::isfinite(age)) bookkeeping_.frameAgeSamples.push_back(std::clamp(age, 0.0, 86'400'000.0));
    ++bookkeeping_.frameCounter;
    bookkeeping_.videoByteCount += static_cast<std::int64_t>(bytes);
}

void VideoPath::picture(const StreamHeader& header, ByteView payload, bool motion) {
    count(header, payload.size());
    toSink([&](VideoSink& sink) { sink.enqueue(payload, header.isKeyframe, motion); });
}

void VideoPath::colorFrame(const StreamHeader& header, Bytes payload) {
    count(header, payload.size());
    previousColor_.emplace(std::move(payload), header.timestamp);
    awaitingColorBase_ = false;
    toSink([&](VideoSink& sink) { sink.enqueueColor(previousColor_->payload()); });
}

// True means the caller should request a whole colour picture. Of two failing deltas in a row, the
// first returns true and the second false, so one request is outstanding at a time.
bool VideoPath::colorDelta(const StreamHeader& header, ByteView payload) {
    count(header, payload.size());
    if (previousColor_) {
        if (auto rebuilt = previousColor_->applying(payload, header.timestamp)) {
            previousColor_ = std::move(*rebuilt);
            toSink([&](VideoSink& sink) { sink.enqueueColor(previousColor_->payload()); });
            return false;
        }
    }
    if (awaitingColorBase_) return false;
    awaitingColorBase_ = true;
    return true;
}

void VideoPath::colorState(std::uint8_t state) {
    if (state == 1) return;
    previousColor_.reset();
    awaitingColorBase_ = false;
}

void VideoPath::expectHDR(bool expects) {
    toSink([&](VideoSink& sink) { sink.setExpectsHDR(expects); });
    expectsHDR_ = expects;
}

void VideoPath::reset() {
    previousColor_.reset();
    awaitingColorBase_ = false;
    lastParameterSets_.reset();
    lastSetsAreMotion_ = false;
    expectsHDR_ = false;
}

void VideoPath::sessionStarts() {
    std::lock_guard guard(callLock_);
    cleared_ = false;
}

void VideoPath::clearDisplay() {
    {
        // Waits for a call in progress; every later one is dropped.
        std::lock_guard guard(callLock_);
        cleared_ = true;
    }
    // With cleared_ already set, no late frame can draw over the emptied view.
    if (auto current = sink()) current->clear();
}

VideoPath::Bookkeeping VideoPath::takeBookkeeping() { return std::exchange(bookkeeping_, {}); }

} // namespace tovi
