#pragma once

// The session's side of the host's stream settings: the panel's change requests, the host's
// reports and the expiry of requests the Mac never answers. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "session/SessionFeatures.h"
#include "session/SessionPort.h"
#include "session/SettingsLedger.h"

namespace tovi {

class SettingsService : public SettingsFeature, public std::enable_shared_from_this<SettingsService> {
public:
    static constexpr std::string_view noAnswerSuffix = " didn’t answer. Try again.";

    explicit SettingsService(SessionPort port) : port_(std::move(port)) {}
    ~SettingsService() override;

    const SettingsLedger& settings() const { return ledger_; }
    const std::optional<std::string>& problem() const { return problem_; }
    std::int64_t refusals() const { return refusals_; }
    std::int64_t nextToken() const { return token_; }

    // The panel's request: shown at once, sent when it changes what is shown.
    void changeSettings(const HostSettingsChange& change);

    // SettingsFeature
    void receiveSettings(const HostSettingsState& state) override;
    void tornDown() override;

    std::function<void()> changed = [] {};

private:
    void scheduleExpiry();
    void expire();
    void cancelExpiry();

    SessionPort port_;
    SettingsLedger ledger_;
    std::optional<std::string> problem_;
    std::int64_t refusals_ = 0;
    std::int64_t token_ = 1;
    std::optional<Scheduler::TimerId> expiry_;
};

} // namespace tovi
