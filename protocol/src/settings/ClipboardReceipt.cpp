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
    cancelWait();
    late_ = false;
    receipt_.clear();
    Bytes bytes(ClipboardPolicy::receiptLength);
    if (!random_(bytes)) return {};
    receipt_ = bytes;
    std::weak_ptr<ClipboardReceipt*> weak = self_;
    wait_ = scheduler_.after(Seconds(ClipboardPolicy::receiptWait(worstRttMs)), [weak] {
        const auto self = weak.lock();
        if (!self) return;
        ClipboardReceipt& owner = **self;
        owner.wait_.reset();
        if (!owner.pending()) return;
        owner.late_ = true;
        if (owner.onLate) owner.onLate();
    });
    return bytes;
}

bool ClipboardReceipt::pong(ByteView payload) {
    if (payload.size() != ClipboardPolicy::receiptLength || !pending()) return false;
    if (!std::equal(payload.begin(), payload.end(), receipt_.begin(), receipt_.end())) return false;
    cancelWait();
    receipt_.clear();
    if (onConfirmed) onConfirmed();
    return true;
}

void ClipboardReceipt::cancelWait() {
    if (wait_) scheduler_.cancel(*wait_);
    wait_.reset();
}

} // namespace tovi
