#include "clipboard/ClipboardSendRate.h"

#include <algorithm>
#include <iterator>

#include "tovi/settings/ClipboardPolicy.h"

namespace tovi::ClipboardSendRate {

Verdict admits(const Sends& sends, double now, double margin) {
    Verdict verdict;
    const double window = 1.0 + std::max(0.0, margin);
    // A send stamped later than `now` (a clock that stepped back) stays in the window.
    std::copy_if(sends.begin(), sends.end(), std::back_inserter(verdict.kept),
                 [&](double at) { return now - at < window; });
    verdict.allowed = verdict.kept.size() < static_cast<std::size_t>(ClipboardPolicy::perSecond);
    return verdict;
}

} // namespace tovi::ClipboardSendRate
