/*
 * Sends settings choices as numbered requests and waits for the Mac's answers. The ledger decides
 * what is sent and shown. A single timer, rearmed from the oldest pending entry after each send,
 * report or expiry, covers all requests.
 */
#include "session/SettingsService.h"

#include <algorithm>

namespace tovi {

SettingsService::~SettingsService() { cancelExpiry(); }

void SettingsService::changeSettings(const HostSettingsChange& change) {
    port_.noteAction();
    // While the lost away session is carried home the request is dropped, not sent into the gap.
    if (port_.carryingLostSession()) return;
    auto request = ledger_.pick(change, token_, port_.now());
    changed();
    if (!request) return;
    ++token_;
    problem_.reset();
    port_.sendRecord(StreamMessageKind::changeSettings, *request);
    scheduleExpiry();
    changed();
}

void SettingsService::receiveSettings(const HostSettingsState& state) {
    auto refused = ledger_.receive(state);
    if (state.answering) problem_.reset();
    if (!refused.empty()) ++refusals_;
    scheduleExpiry();
    changed();
}

void SettingsService::tornDown() {
    // token_ is left out of the reset, so a new session's request does not reuse a token from the
    // last one.
    ledger_ = {};
    problem_.reset();
    cancelExpiry();
    changed();
}

void SettingsService::cancelExpiry() {
    if (expiry_) port_.main->cancel(*expiry_);
    expiry_.reset();
}

void SettingsService::scheduleExpiry() {
    cancelExpiry();
    auto oldest = ledger_.oldest();
    if (!oldest) return;
    // The added 0.05 s lands the timer just past the deadline: sent at 100, timeout 5, now 102
    // gives 3.05 s. An overdue entry still waits 0.05 s.
    double delay = std::max(0.05, *oldest + port_.answerTimeout() + 0.05 - port_.now());
    expiry_ = port_.main->after(Seconds(delay), [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->expiry_.reset();
            self->expire();
        }
    });
}

void SettingsService::expire() {
    if (ledger_.expire(port_.now(), port_.answerTimeout())) {
        problem_ = port_.macOrDefault() + std::string(noAnswerSuffix);
        changed();
    }
    scheduleExpiry();
}

} // namespace tovi
