#pragma once

// The callbacks of one connection or listener: they run on the owner's Scheduler, in order, and
// only while the owner still holds the object. Callbacks made during one turn of the network
// thread travel to the Scheduler as one task. detach() waits for a callback that is running and
// drops the rest. A shared Scheduler is held until detach(), so a handle the owner still holds
// never posts to a scheduler that has gone. This is the one guard against late callbacks for
// every connection, whoever dialled or accepted it: the session's own, the away and pairing
// dials' and the host's.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tovi/core/Scheduler.h"

namespace tovi::net {

class CallbackGate {
public:
    // Once; false when already opened.
    bool open(Scheduler& queue) {
        std::lock_guard lock(mutex_);
        if (opened_) return false;
        opened_ = true;
        queue_ = &queue;
        keep_ = queue.weak_from_this().lock();
        return true;
    }

    bool isDetached() const {
        std::lock_guard lock(mutex_);
        return detached_;
    }

    // True when `task` starts a new batch: the caller then has flush() run once its turn is over.
    bool add(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        if (detached_ || !queue_) return false;
        const bool first = outbox_.empty();
        outbox_.push_back(std::move(task));
        return first;
    }

    // `owner` keeps the object that holds this gate alive until the batch has run.
    void flush(std::shared_ptr<void> owner) {
        std::vector<std::function<void()>> dropped; // released outside the lock
        std::lock_guard lock(mutex_);
        if (detached_ || !queue_) {
            dropped.swap(outbox_);
            return;
        }
        if (outbox_.empty()) return;
        queue_->post([this, owner = std::move(owner), batch = std::move(outbox_)] {
            std::lock_guard running(running_);
            for (const auto& task : batch) {
                if (isDetached()) return;
                task();
            }
        });
        outbox_.clear();
    }

    // `also` runs under the gate's locks, after detaching (to clear handlers, say).
    void detach(const std::function<void()>& also = {}) {
        std::shared_ptr<Scheduler> keep; // released last, outside the locks (its destruction may join a thread)
        std::vector<std::function<void()>> dropped; // callbacks that will never run; they may hold the owner
        std::lock_guard wait(running_);             // a callback running on the queue now finishes first
        {
            std::lock_guard lock(mutex_);
            detached_ = true;
            dropped.swap(outbox_);
            keep.swap(keep_);
        }
        if (also) also();
    }

private:
    std::recursive_mutex running_; // held while a batch runs
    mutable std::mutex mutex_;
    Scheduler* queue_ = nullptr;
    std::shared_ptr<Scheduler> keep_;
    bool opened_ = false;
    bool detached_ = false;
    std::vector<std::function<void()>> outbox_;
};

} // namespace tovi::net
