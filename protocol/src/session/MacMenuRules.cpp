/*
 * Decides what of a Mac's menus is shown and how. Text passes through the first cleaned, which
 * returns nothing both for missing text and for text that cleans to nothing, so its callers test
 * for a single case. The other rules choose the menu bar entries, read marks, tell which items can
 * be chosen and word the notes.
 */
#include "tovi/session/MacMenuRules.h"

#include <algorithm>
#include <unordered_set>

#include "tovi/session/SafeText.h"

namespace tovi::MacMenuRules {

std::optional<std::string> cleaned(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    auto out = SafeText::label(*text, limit);
    if (out.empty()) return std::nullopt;
    return out;
}

MacMenuItem cleaned(const MacMenuItem& item) {
    MacMenuItem out = item;
    out.title = cleaned(item.title, titleLimit);
    out.mark = cleaned(item.mark, markLimit);
    out.key = cleaned(item.key, keyLimit);
    return out;
}

bool isMenuBarID(std::string_view id) {
    // Allows 1 to 9999 with no leading zero, so one number cannot appear under two spellings.
    if (id.empty() || id.size() > 4 || id.front() == '0') return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<MacMenuItem> menuBarEntries(const std::vector<MacMenuItem>& menus) {
    std::vector<MacMenuItem> out;
    std::unordered_set<std::string> shown;
    for (const auto& entry : menus) {
        // The limit counts entries kept, not entries looked at.
        if (out.size() == maxMenuBarEntries) break;
        if (entry.separator.value_or(false) || !entry.id || !isMenuBarID(*entry.id) || shown.contains(*entry.id))
            continue;
        auto item = cleaned(entry);
        if (!item.title) continue;
        // Recorded only after the title test, so an untitled entry does not block a later one with
        // the same ID.
        shown.insert(*entry.id);
        out.push_back(std::move(item));
    }
    return out;
}

MarkState markState(const MacMenuItem& item) {
    const auto mark = cleaned(item.mark, markLimit);
    if (!mark) return MarkState::off;
    if (*mark == "-" || *mark == "\u2013") return MarkState::mixed;
    return MarkState::on;
}

bool isChoosable(const MacMenuItem& item, bool stale) {
    // A missing enabled counts as enabled.
    return !stale && item.id && item.enabled.value_or(true) && !item.separator.value_or(false);
}

std::optional<std::string> moreLine(std::optional<std::int64_t> more) {
    if (!more || *more <= 0) return std::nullopt;
    return std::to_string(*more) + std::string(moreSuffix);
}

std::optional<std::string> barNote(const MacMenu& bar) {
    // A usable note wins even when the bar is stale.
    if (auto note = cleaned(bar.note, noteLimit)) return note;
    if (!bar.stale.value_or(false)) return std::nullopt;
    return cleaned(bar.app, appLimit).value_or(std::string(unnamedApp)) + std::string(notRespondingSuffix);
}

} // namespace tovi::MacMenuRules
