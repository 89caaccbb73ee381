#pragma once

// One public operation of a file channel: it queues packets that arrive by re-entry, runs them
// when the outermost operation ends, and then tells the owner when published state changed.

#include <cstdint>
#include <optional>
#include <string>

#include "tovi/files/ToviFileChannel.h"

namespace tovi {

class ToviFileChannel::Operation {
public:
    explicit Operation(ToviFileChannel& channel) : channel_(channel) {
        if (channel_.depth_++ == 0) before_ = snapshot();
    }
    ~Operation() {
        if (channel_.depth_ == 1) {
            while (!channel_.inbox_.empty()) {
                auto packet = std::move(channel_.inbox_.front());
                channel_.inbox_.pop_front();
                channel_.dispatch(packet);
            }
        }
        if (--channel_.depth_ == 0 && channel_.changed_ && snapshot() != before_) channel_.changed_();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    bool nested() const { return channel_.depth_ > 1; }

private:
    struct Snapshot {
        Phase phase = Phase::idle;
        std::string name;
        std::int64_t size = 0;
        std::int64_t count = 0;
        std::string note;
        bool isFolder = false;
        std::string currentEntry;
        std::size_t batchCount = 0;
        std::optional<Uuid> batchFirst;
        std::size_t batchIndex = 0;
        std::size_t messageCount = 0;
        std::optional<Uuid> lastMessage;
        std::size_t pending = 0;
        bool operator==(const Snapshot&) const = default;
    };

    Snapshot snapshot() const {
        const auto& c = channel_;
        Snapshot s{c.phase_,
                   c.name_,
                   c.size_,
                   c.count_,
                   c.note_,
                   c.isFolder_,
                   c.currentEntry_,
                   c.batchItems_.size(),
                   {},
                   c.batchIndex_,
                   c.messages_.size(),
                   {},
                   c.pendingFiles_.size()};
        if (!c.batchItems_.empty()) s.batchFirst = c.batchItems_.front().id;
        if (!c.messages_.empty()) s.lastMessage = c.messages_.back().id;
        return s;
    }

    ToviFileChannel& channel_;
    Snapshot before_;
};

} // namespace tovi
