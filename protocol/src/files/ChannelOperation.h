#pragma once

// One public operation of a file channel: it queues packets that arrive by re-entry, runs them
// when the outermost operation ends, and then tells the owner when published state changed.

#include "tovi/files/ToviFileChannel.h"

namespace tovi {

class ToviFileChannel::Operation {
public:
    explicit Operation(ToviFileChannel& channel) : channel_(channel) {
        if (channel_.depth_++ == 0) before_ = channel_.state_;
    }
    ~Operation() {
        if (channel_.depth_ == 1) {
            while (!channel_.inbox_.empty()) {
                auto packet = std::move(channel_.inbox_.front());
                channel_.inbox_.pop_front();
                channel_.dispatch(packet);
            }
        }
        if (--channel_.depth_ == 0 && channel_.changed_ && channel_.state_ != before_) channel_.changed_();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    bool nested() const { return channel_.depth_ > 1; }

private:
    ToviFileChannel& channel_;
    State before_; // the published state when the outermost operation began
};

} // namespace tovi
