/*
 * Tracks whether a sent clipboard text arrived. `start` makes random receipt bytes and sets a
 * timer; a `pong` carrying the same bytes confirms the send, otherwise the timer marks it late and
 * calls `onLate`. One receipt is tracked at a time, and a new start replaces the previous one.
 */
#include "tovi/settings/ClipboardReceipt.h"

#include <algorithm>

#include <openssl/rand.h>

#include "tovi/settings/ClipboardPolicy.h"

namespace tovi {

namespace {

bool systemRandom(std::span<std::uint8_t> bytes) {
    return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

} // namespace

ClipboardReceipt::ClipboardReceipt(Scheduler& scheduler, Random random)
    : scheduler_(scheduler), random_(random ? std::move(random) : Random(systemRandom)),
      self_(std::make_shared<ClipboardReceipt*>(this)) {}

ClipboardReceipt::~ClipboardReceipt() { cancelWait(); }

Bytes ClipboardReceipt::start(std::optional<std::int64_t> worstRttMs) {
    // The old timer goes first, or it could mark the new send as late.
    cancelWait();
    late_ = false;
    receipt_.clear();
    Bytes bytes(ClipboardPolicy::receiptLength);
    if (!random_(bytes)) {
        // No receipt can be sent, so no confirmation can come: the send counts as not arrived,
        // told on the scheduler as any late receipt is (and dropped when the next send replaces it).
        late_ = true;
        wait_ = scheduler_.after(Seconds(0), lateCallback(false));
        return {};
    }
    receipt_ = bytes;
    wait_ = scheduler_.after(Seconds(ClipboardPolicy::receiptWait(worstRttMs)), lateCallback(true));
    return bytes;
}

Scheduler::Task ClipboardReceipt::lateCallback(bool onlyWhilePending) {
    // The task holds only a weak pointer, so one that runs after this object is destroyed finds
    // nothing and returns.
    std::weak_ptr<ClipboardReceipt*> weak = self_;
    return [weak, onlyWhilePending] {
        const auto self = weak.lock();
        if (!self) return;
        ClipboardReceipt& owner = **self;
        // This timer has fired, so its id is dropped before `onLate` runs; the handler may call
        // `start` and set a new one.
        owner.wait_.reset();
        if (onlyWhilePending && !owner.pending()) return;
        owner.late_ = true;
        if (owner.onLate) owner.onLate();
    };
}

bool ClipboardReceipt::pong(ByteView payload) {
    if (payload.size() != ClipboardPolicy::receiptLength || !pending()) return false;
    if (!std::equal(payload.begin(), payload.end(), receipt_.begin(), receipt_.end())) return false;
    cancelWait();
    // Cleared before the callback, so a repeated pong no longer matches and a receipt started
    // inside the callback is kept.
    receipt_.clear();
    if (onConfirmed) onConfirmed();
    return true;
}

void ClipboardReceipt::cancelWait() {
    if (wait_) scheduler_.cancel(*wait_);
    wait_.reset();
}

} // namespace tovi
