#pragma once

// The Mac's published rate limit on clipboard messages, kept on the device so that a send the
// Mac would refuse is never made (the Mac still answers the receipt ping of a refused text, so
// the receipt alone would report it as sent). Texts and subscriptions count; at most
// ClipboardPolicy::perSecond in any window of one second as the Mac sees them, widened by
// `margin` for the link's jitter. Pure.

#include <vector>

namespace tovi::ClipboardSendRate {

// Send times in seconds of one clock.
using Sends = std::vector<double>;

// Whether one more counted message may go at `now`, with the sends still in the widened window.
struct Verdict {
    bool allowed = false;
    Sends kept;
};
Verdict admits(const Sends& sends, double now, double margin);

} // namespace tovi::ClipboardSendRate
