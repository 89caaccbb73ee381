#pragma once

// The end-to-end receipt of a clipboard send. Right after a clipboard text or image the device
// sends a ping of receiptLength random bytes; the Mac echoes every ping as a pong, after it has
// taken the messages sent before it. A pong equal to the kept bytes confirms the send, also after
// the wait ran out; when the wait runs out first the receipt is marked late.
//
// Lives on its owner's scheduler: call it there, and the callbacks run there.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class ClipboardReceipt {
public:
    // Fills the span with random bytes; false when the generator failed.
    using Random = std::function<bool(std::span<std::uint8_t>)>;

    // Without `random`, the system's cryptographic generator.
    explicit ClipboardReceipt(Scheduler& scheduler, Random random = {});
    ~ClipboardReceipt();
    ClipboardReceipt(const ClipboardReceipt&) = delete;
    ClipboardReceipt& operator=(const ClipboardReceipt&) = delete;

    std::function<void()> onConfirmed;
    // The wait ran out before the pong: the user is told the text did not arrive.
    std::function<void()> onLate;

    // Starts the receipt of a send just made and returns the ping payload to send now; it replaces
    // any receipt still pending. `worstRttMs` is the worst round trip of the link statistics.
    // Empty when no random bytes could be had: nothing is to be sent, no receipt is kept, and the
    // send is at once late (`late()`, and `onLate` soon on the scheduler).
    Bytes start(std::optional<std::int64_t> worstRttMs);
    // A pong arrived; true when it confirms the pending receipt. Pongs of another length are not
    // receipts and are left alone.
    bool pong(ByteView payload);

    bool pending() const { return !receipt_.empty(); }
    bool late() const { return late_; }

private:
    void cancelWait();
    Scheduler::Task lateCallback(bool onlyWhilePending);

    Scheduler& scheduler_;
    Random random_;
    Bytes receipt_;
    bool late_ = false;
    std::optional<Scheduler::TimerId> wait_;
    std::shared_ptr<ClipboardReceipt*> self_;
};

} // namespace tovi
