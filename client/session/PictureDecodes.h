#pragma once

// The host's pictures decoded off the session's reading path, on a queue of their own, so one
// costly picture never holds up the messages behind it. At most one picture per key waits (a
// newer one of the same key takes its place: the newest wins), and the waiting bytes are
// bounded; past the bound a picture is dropped, as a picture that does not decode is.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>

#include "session/HostPicture.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class PictureDecodes {
public:
    using Done = std::function<void(std::optional<QImage> image)>;
    // Bytes waiting to be decoded at most.
    static constexpr std::size_t waitingLimit = 48u << 20;

    // Without a queue each picture is decoded at once, on the caller's thread.
    explicit PictureDecodes(std::shared_ptr<Scheduler> queue);
    ~PictureDecodes();
    PictureDecodes(const PictureDecodes&) = delete;
    PictureDecodes& operator=(const PictureDecodes&) = delete;

    // Decodes `bytes` under `rule`, then calls `done` on the queue with the picture, or nothing.
    // A replaced or dropped picture never calls its `done`.
    void decode(std::string key, Bytes bytes, HostPictureRule rule, Done done);

private:
    struct Waiting;
    std::shared_ptr<Scheduler> queue_;
    std::shared_ptr<Waiting> waiting_; // shared with the queue's tasks
};

} // namespace tovi
