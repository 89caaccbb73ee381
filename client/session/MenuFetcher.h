#pragma once

// The session's side of the Mac's menus: submenu fetches that join identical open requests,
// the host's answers, expiry of fetches the Mac never answers, and the reset at the session's
// end. Every fetch call ends exactly once. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "session/MacMenuState.h"
#include "session/SessionFeatures.h"
#include "session/SessionPort.h"

namespace tovi {

class MenuFetcher : public MenuFeature, public std::enable_shared_from_this<MenuFetcher> {
public:
    using Completion = std::function<void(const MacMenuState::Content&)>;

    explicit MenuFetcher(SessionPort port) : port_(std::move(port)) {}
    ~MenuFetcher() override;

    const MacMenuState& menus() const { return menus_; }
    // The token counter shared with the top-level fetch and the menu choices.
    std::optional<std::int64_t> takeToken() override { return token_++; }

    void fetchMenu(const std::string& id, std::optional<std::int64_t> version, const std::string& title,
                   Completion completion);
    // A chosen item: sent as pressMenuItem with the next token, or announced as refused.
    void press(const MacMenuState::Row& row);

    // MenuFeature
    void receiveMenus(const MacMenu& menu) override;
    void connectionReplaced() override;
    void tornDown() override;

    std::function<void()> changed = [] {};
    // The menu bar itself changed (the application's menu mirrors it).
    std::function<void()> topChanged = [] {};
    // A refused menu choice, spoken to the user.
    std::function<void(const std::string&)> announce = [](const std::string&) {};

    void menuRefused(const MacMenuState::Refusal& refusal);

private:
    void finish(const std::vector<MacMenuState::Done>& done);
    void scheduleExpiry();
    void cancelExpiry();

    SessionPort port_;
    MacMenuState menus_;
    std::map<std::int64_t, Completion> completions_;
    std::int64_t key_ = 0;
    std::int64_t token_ = 1;
    std::optional<Scheduler::TimerId> expiry_;
};

} // namespace tovi
