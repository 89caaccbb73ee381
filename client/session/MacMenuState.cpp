/*
 * Turns the Mac's menu messages into displayable rows and keeps track of the fetches and presses
 * that still await an answer. A menu-bar message replaces the top-level rows and ends waits made
 * for another version; other messages are matched by token, first to a wait, then to a remembered
 * press. No callback runs here: receive, expire, reset and connectionReplaced return the ended
 * waits as Done entries, which the owner must deliver to its callers. Waits are put into the list
 * by the owner, while press records its own choices.
 */
#include "session/MacMenuState.h"

#include <algorithm>

#include "tovi/session/MacMenuRules.h"

namespace tovi {

namespace Rules = MacMenuRules;

namespace {

// One wait can serve several callers: a wait with keys 3 and 5 yields two entries with the same
// content.
void endWait(const MacMenuState::Wait& wait, const MacMenuState::Content& content,
             std::vector<MacMenuState::Done>& done) {
    for (auto key : wait.keys) done.push_back({key, content});
}

MacMenuState::Row::Mark markOf(const MacMenuItem& item) {
    switch (Rules::markState(item)) {
    case Rules::MarkState::off: return MacMenuState::Row::Mark::off;
    case Rules::MarkState::mixed: return MacMenuState::Row::Mark::mixed;
    case Rules::MarkState::on: break;
    }
    return MacMenuState::Row::Mark::on;
}

} // namespace

bool MacMenuState::isTopID(std::string_view id) { return Rules::isMenuBarID(id); }

std::vector<MacMenuState::Row> MacMenuState::topRows(const std::vector<MacMenuItem>& items,
                                                     std::optional<std::int64_t> version) {
    std::vector<Row> rows;
    // Each entry is taken to have a title here; one without an enabled flag counts as enabled.
    for (const auto& entry : Rules::menuBarEntries(items))
        rows.push_back(Row{.kind = Row::Kind::submenu,
                           .id = entry.id,
                           .title = *entry.title,
                           .enabled = entry.enabled.value_or(true),
                           .version = version});
    return rows;
}

std::vector<MacMenuState::Section> MacMenuState::sections(const std::vector<MacMenuItem>& items, bool stale,
                                                          const std::optional<std::string>& note, std::int64_t more,
                                                          std::optional<std::int64_t> version) {
    std::vector<Section> out;
    if (auto text = Rules::cleaned(note, Rules::noteLimit)) out.push_back({Row::note(*text)});
    Section current;
    // An empty section is never added, so doubled, leading or trailing separators vanish: A,
    // separator, separator, B gives [A] and [B]. The clear puts the moved-from vector back into a
    // known state.
    auto close = [&] {
        if (!current.empty()) out.push_back(std::move(current));
        current.clear();
    };
    for (const auto& raw : items) {
        if (raw.separator.value_or(false)) {
            close();
            continue;
        }
        const auto item = Rules::cleaned(raw);
        // An item left without a title after cleaning is skipped, because the title is
        // dereferenced below.
        if (!item.title) continue;
        const bool submenu = item.submenu.value_or(false);
        current.push_back(Row{.kind = submenu ? Row::Kind::submenu : Row::Kind::item,
                              .id = item.id,
                              .title = *item.title,
                              .key = submenu ? std::nullopt : item.key,
                              .enabled = Rules::isChoosable(item, stale),
                              .mark = markOf(item),
                              .version = version});
    }
    close();
    if (auto line = Rules::moreLine(more)) out.push_back({Row::note(*line)});
    // A note or a "more" line already fills the result, so this placeholder appears just when
    // there is nothing else to show.
    if (out.empty()) out.push_back({Row::note(std::string(Rules::noItems))});
    return out;
}

MacMenuState::Received MacMenuState::receive(const MacMenu& message) {
    Received result;
    if (message.isMenuBar()) {
        // Without a version neither rows nor waits could be matched to this bar, so it is dropped
        // before any field changes.
        if (!message.version) return result;
        // Taken before the fields are overwritten. A repeated bar with equal contents leaves
        // topChanged false; a new version alone makes it true.
        const auto before = top();
        version = message.version;
        app = Rules::cleaned(message.app, Rules::appLimit);
        stale = message.stale.value_or(false);
        note = Rules::barNote(message);
        menus = topRows(*message.menus, version);
        // Waits for the new bar's own version live on: with waits at versions 6 and 7 and a bar at
        // 7, the one at 6 ends.
        std::erase_if(waiting, [&](const Wait& wait) {
            if (wait.version == *version) return false;
            endWait(wait, Content::saying(Rules::menusChanged), result.done);
            return true;
        });
        result.topChanged = top() != before;
        return result;
    }
    if (!message.answering) return result;
    const auto token = *message.answering;
    if (auto wait = std::find_if(waiting.begin(), waiting.end(), [&](const Wait& w) { return w.token == token; });
        wait != waiting.end()) {
        // Copied because the erase invalidates the iterator, while the keys and version are still
        // needed.
        const auto ended = *wait;
        waiting.erase(wait);
        Content content;
        // The answer must carry the version the fetch was made for; its rows would otherwise be
        // stamped with a version the caller did not ask about.
        if (!message.version || *message.version != ended.version) {
            content = Content::saying(Rules::menusChanged);
        } else {
            content.more = std::max<std::int64_t>(0, message.more.value_or(0));
            content.sections = sections(message.items.value_or(std::vector<MacMenuItem>{}),
                                        message.stale.value_or(false), message.note, content.more, message.version);
        }
        endWait(ended, content, result.done);
        return result;
    }
    if (auto choice = std::find_if(choices.begin(), choices.end(), [&](const Choice& c) { return c.token == token; });
        choice != choices.end()) {
        const auto pressed = *choice;
        choices.erase(choice);
        // The press is forgotten whatever the verdict, but an explicit false is what produces a
        // refusal; true or an absent value ends it silently.
        if (message.pressed == false)
            result.refusal = Refusal{pressed.title, pressed.id,
                                     Rules::cleaned(message.note, Rules::noteLimit).value_or(std::string(Rules::menusChanged)),
                                     true};
    }
    return result;
}

std::optional<MacMenuState::Press> MacMenuState::press(const Row& row, std::int64_t token) {
    if (!version || row.kind != Row::Kind::item || !row.enabled || !row.id || !row.version) return std::nullopt;
    // Comes after the row checks, so an unpressable row yields nothing even while stale. Nothing
    // is remembered, since no request goes out.
    if (stale) return Refusal{row.title, *row.id, note.value_or(std::string(Rules::menusChanged)), false};
    choices.push_back({token, *row.id, row.title});
    // A 17th choice pushes out the first, which is the oldest; a late verdict for it then matches
    // nothing.
    if (choices.size() > maxChoices) choices.erase(choices.begin(), choices.end() - maxChoices);
    return PressMenuItem{row.version, row.id, row.title, token};
}

std::vector<MacMenuState::Done> MacMenuState::expire(double now, double timeout, const std::string& mac) {
    std::vector<Done> done;
    const auto text = (mac.empty() ? std::string("The Mac") : mac) + std::string(noAnswerSuffix);
    std::erase_if(waiting, [&](const Wait& wait) {
        // A wait sent at 10 with a timeout of 5 stays at 14.9 and ends at 15.
        if (now - wait.sentAt < timeout) return false;
        endWait(wait, Content::saying(text), done);
        return true;
    });
    return done;
}

std::vector<MacMenuState::Done> MacMenuState::reset() {
    std::vector<Done> done;
    // The entries must be built before the assignment below wipes the waits.
    for (const auto& wait : waiting) endWait(wait, Content::saying(notConnected), done);
    *this = MacMenuState{};
    return done;
}

std::vector<MacMenuState::Done> MacMenuState::connectionReplaced() {
    std::vector<Done> done;
    for (const auto& wait : waiting) endWait(wait, Content::saying(Rules::menusChanged), done);
    waiting.clear();
    choices.clear();
    return done;
}

std::optional<double> MacMenuState::oldestWait() const {
    std::optional<double> oldest;
    for (const auto& wait : waiting)
        if (!oldest || wait.sentAt < *oldest) oldest = wait.sentAt;
    return oldest;
}

std::vector<std::int64_t> MacMenuState::waitingKeys() const {
    std::vector<std::int64_t> keys;
    for (const auto& wait : waiting) keys.insert(keys.end(), wait.keys.begin(), wait.keys.end());
    return keys;
}

std::optional<std::string> MacMenuState::barMenuID(const std::string& builtID, const std::string& title) const {
    if (!version) return std::nullopt;
    const auto same = [&](const Row& row) { return row.title == title; };
    // A match on both id and title wins, so the right menu is kept among several with one title.
    // Failing that, the first menu with the title supplies its present id; a matching id under
    // another title does not count.
    if (std::any_of(menus.begin(), menus.end(), [&](const Row& row) { return same(row) && row.id == builtID; }))
        return builtID;
    if (auto found = std::find_if(menus.begin(), menus.end(), same); found != menus.end()) return found->id;
    return std::nullopt;
}

} // namespace tovi
