/*
 * Gives each menu fetch a key for its caller and each request a token for the Mac, so several
 * callers can share one request. MacMenuState decides which waits end; finish then hands the
 * content to the completions stored under their keys. One timer follows the oldest wait and is set
 * anew after changes that can end waits.
 */
#include "session/MenuFetcher.h"

#include <algorithm>

#include "tovi/session/FetchMenu.h"
#include "tovi/session/MacMenuRules.h"
#include "tovi/session/PressMenuItem.h"

namespace tovi {

MenuFetcher::~MenuFetcher() { cancelExpiry(); }

void MenuFetcher::fetchMenu(const std::string& id, std::optional<std::int64_t> version, const std::string& title,
                            Completion completion) {
    auto key = ++key_;
    std::optional<MacMenuState::Content> answer;
    // These cases are answered before fetchMenu returns, with nothing stored or sent. Past them,
    // version is known to be set.
    if (!menus_.version) {
        answer = MacMenuState::Content::saying(MacMenuState::notConnected);
    } else if (!version || *version != *menus_.version) {
        answer = MacMenuState::Content::saying(MacMenuRules::menusChanged);
    } else if (menus_.stale) {
        answer = MacMenuState::Content{.sections = MacMenuState::sections({}, true, menus_.note, 0, version)};
    }
    if (answer) {
        completion(*answer);
        return;
    }
    // A joining caller shares the first request's send time, so its own wait can be shorter than
    // the full timeout.
    auto joined = std::find_if(menus_.waiting.begin(), menus_.waiting.end(), [&](const MacMenuState::Wait& wait) {
        return wait.id == id && wait.title == title && wait.version == *version;
    });
    completions_[key] = std::move(completion);
    if (joined != menus_.waiting.end()) {
        joined->keys.push_back(key);
        changed();
        return;
    }
    const auto token = token_++;
    menus_.waiting.push_back({id, title, *version, token, {key}, port_.now()});
    changed();
    port_.sendRecord(StreamMessageKind::fetchMenu, FetchMenu{version, id, title, token});
    scheduleExpiry();
}

void MenuFetcher::receiveMenus(const MacMenu& menu) {
    auto result = menus_.receive(menu);
    // Observers hear of the new state before completions run, and the timer is set last, from the
    // waits that remain.
    changed();
    finish(result.done);
    if (result.topChanged) topChanged();
    if (result.refusal) menuRefused(*result.refusal);
    scheduleExpiry();
}

void MenuFetcher::press(const MacMenuState::Row& row) {
    // The token is only lent here; it is used up further down once there is a request to send, so
    // a refusal leaves it for the next one.
    auto result = menus_.press(row, token_);
    if (!result) return;
    changed();
    if (auto* refusal = std::get_if<MacMenuState::Refusal>(&*result)) return menuRefused(*refusal);
    ++token_;
    port_.sendRecord(StreamMessageKind::pressMenuItem, std::get<PressMenuItem>(*result));
}

void MenuFetcher::connectionReplaced() {
    auto done = menus_.connectionReplaced();
    changed();
    finish(done);
    scheduleExpiry();
}

void MenuFetcher::menuRefused(const MacMenuState::Refusal& refusal) {
    announce("Couldn’t choose " + refusal.title + ". " + refusal.note);
}

void MenuFetcher::tornDown() {
    auto done = menus_.reset();
    changed();
    finish(done);
    // Emptied before the calls, so a completion that starts another fetch cannot disturb the map
    // being walked.
    auto left = std::exchange(completions_, {});
    for (auto& [key, completion] : left) completion(MacMenuState::Content::saying(MacMenuState::notConnected));
    cancelExpiry();
    topChanged();
}

void MenuFetcher::finish(const std::vector<MacMenuState::Done>& done) {
    for (const auto& item : done) {
        auto found = completions_.find(item.key);
        if (found == completions_.end()) continue;
        auto completion = std::move(found->second);
        // Removed before the call, so the same key cannot complete twice even if the completion
        // calls back in.
        completions_.erase(found);
        completion(item.content);
    }
}

void MenuFetcher::cancelExpiry() {
    if (expiry_) port_.main->cancel(*expiry_);
    expiry_.reset();
}

void MenuFetcher::scheduleExpiry() {
    cancelExpiry();
    auto oldest = menus_.oldestWait();
    if (!oldest) return;
    // The extra 0.05 lets the timer fire just past the deadline: oldest 100, timeout 10 and now
    // 103 give 7.05 seconds. An overdue wait still gets 0.05.
    double delay = std::max(0.05, *oldest + port_.answerTimeout() + 0.05 - port_.now());
    expiry_ = port_.main->after(Seconds(delay), [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // This timer has fired, so its id is dropped before scheduleExpiry could cancel it.
        self->expiry_.reset();
        auto done = self->menus_.expire(self->port_.now(), self->port_.answerTimeout(), self->port_.macName());
        self->changed();
        self->finish(done);
        self->scheduleExpiry();
    });
}

} // namespace tovi
