#include "session/MacMenuState.h"

#include "tovi/session/MacMenuRules.h"

namespace tovi {

namespace {

void endWait(const MacMenuState::Wait& wait, const MacMenuState::Content& content,
             std::vector<MacMenuState::Done>& done) {
    for (auto key : wait.keys) done.push_back({key, content});
}

} // namespace

MacMenuState::Received MacMenuState::receive(const MacMenu& menu) {
    Received result;
    if (menu.isMenuBar()) {
        version = menu.version.value_or(0);
        app = MacMenuRules::cleaned(menu.app, MacMenuRules::appLimit);
        menus = MacMenuRules::menuBarEntries(*menu.menus);
        stale = menu.stale.value_or(false);
        note = MacMenuRules::barNote(menu);
        result.topChanged = true;
        std::erase_if(waiting, [&](const Wait& wait) {
            if (wait.version == *version) return false;
            endWait(wait, Content::saying(MacMenuRules::menusChanged), result.done);
            return true;
        });
        return result;
    }
    if (!menu.answering) return result;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (it->token != *menu.answering) continue;
        Content content;
        for (const auto& item : menu.items.value_or(std::vector<MacMenuItem>{}))
            content.items.push_back(MacMenuRules::cleaned(item));
        content.more = std::max<std::int64_t>(0, menu.more.value_or(0));
        content.stale = menu.stale.value_or(false);
        content.note = MacMenuRules::cleaned(menu.note, MacMenuRules::noteLimit);
        endWait(*it, content, result.done);
        waiting.erase(it);
        return result;
    }
    // A press that the Mac refused names the token of the press, not of a fetch.
    if (menu.pressed == false) {
        result.refusal = Refusal{MacMenuRules::cleaned(menu.menu, MacMenuRules::titleLimit).value_or(""), "",
                                 MacMenuRules::cleaned(menu.note, MacMenuRules::noteLimit).value_or(""), true};
    }
    return result;
}

std::vector<MacMenuState::Done> MacMenuState::expire(double now, double timeout, const std::string& mac) {
    std::vector<Done> done;
    auto text = (mac.empty() ? std::string("The Mac") : mac) + std::string(noAnswerSuffix);
    std::erase_if(waiting, [&](const Wait& wait) {
        if (now - wait.sentAt <= timeout) return false;
        endWait(wait, Content::saying(text), done);
        return true;
    });
    return done;
}

std::vector<MacMenuState::Done> MacMenuState::reset() {
    std::vector<Done> done;
    for (const auto& wait : waiting) endWait(wait, Content::saying(notConnected), done);
    *this = MacMenuState{};
    return done;
}

std::optional<double> MacMenuState::oldestWait() const {
    std::optional<double> oldest;
    for (const auto& wait : waiting)
        if (!oldest || wait.sentAt < *oldest) oldest = wait.sentAt;
    return oldest;
}

} // namespace tovi
