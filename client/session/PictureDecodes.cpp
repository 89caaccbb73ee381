/*
 * Holds pictures that wait for decoding, and posts one queue task for each newly waiting key. A
 * task carries no key: it takes whichever key is at the front of the order, so replacing a job's
 * contents needs no second task. The jobs, their order and the byte count change together under
 * one lock, and the tasks reach them through a weak pointer.
 */
#include "session/PictureDecodes.h"

#include <deque>
#include <map>
#include <mutex>

namespace tovi {

struct PictureDecodes::Waiting {
    struct Job {
        Bytes bytes;
        HostPictureRule rule;
        Done done;
    };
    std::mutex lock;
    std::map<std::string, Job> jobs;
    std::deque<std::string> order; // one entry, and one posted task, per waiting key
    std::size_t bytes = 0;
    bool closed = false;
};

PictureDecodes::PictureDecodes(std::shared_ptr<Scheduler> queue)
    : queue_(std::move(queue)), waiting_(std::make_shared<Waiting>()) {}

PictureDecodes::~PictureDecodes() {
    // Tasks still queued find nothing to do.
    std::lock_guard guard(waiting_->lock);
    // A task that already took its job out still decodes it and calls its done, since it no longer
    // needs this state.
    waiting_->closed = true;
    waiting_->jobs.clear();
    waiting_->order.clear();
    waiting_->bytes = 0;
}

void PictureDecodes::decode(std::string key, Bytes bytes, HostPictureRule rule, Done done) {
    if (!queue_) {
        done(decodeHostPicture(bytes, rule));
        return;
    }
    auto& waiting = *waiting_;
    {
        std::lock_guard guard(waiting.lock);
        if (const auto found = waiting.jobs.find(key); found != waiting.jobs.end()) {
            waiting.bytes -= found->second.bytes.size();
            // The old picture's bytes are already subtracted. With 40 MiB waiting, 10 of them for
            // this key, a new 20 MiB picture gives 30 + 20 = 50, over the limit of 48, so both old
            // and new are dropped.
            if (waiting.bytes + bytes.size() > waitingLimit) {
                waiting.jobs.erase(found);
                std::erase(waiting.order, key);
                return; // its task finds the order one shorter and does nothing
            }
            waiting.bytes += bytes.size();
            // The key keeps its place in the order, and the task already posted for it will serve
            // the new bytes.
            found->second = {std::move(bytes), rule, std::move(done)};
            return;
        }
        if (waiting.bytes + bytes.size() > waitingLimit) return;
        waiting.bytes += bytes.size();
        waiting.order.push_back(key);
        waiting.jobs.emplace(std::move(key), Waiting::Job{std::move(bytes), rule, std::move(done)});
    }
    queue_->post([weak = std::weak_ptr<Waiting>(waiting_)] {
        const auto waiting = weak.lock();
        if (!waiting) return;
        Waiting::Job job;
        {
            std::lock_guard guard(waiting->lock);
            if (waiting->closed || waiting->order.empty()) return;
            const auto key = std::move(waiting->order.front());
            waiting->order.pop_front();
            auto found = waiting->jobs.find(key);
            if (found == waiting->jobs.end()) return;
            job = std::move(found->second);
            waiting->jobs.erase(found);
            waiting->bytes -= job.bytes.size();
        }
        // Decoding and the callback run outside the lock, so decode() callers need not wait for a
        // costly picture.
        job.done(decodeHostPicture(job.bytes, job.rule));
    });
}

} // namespace tovi
