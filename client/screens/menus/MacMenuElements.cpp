/*
 * Turns the mirrored menu state into flat lists of elements, where the menu, action and disabled
 * ones carry a copy of their source row so that a view can hand it back later. The top level is
 * built straight from the state, an opened menu by passing each row of each section through
 * `element`, and informational text goes through `noteAction` in both. Nothing is kept between
 * calls.
 */
#include "screens/menus/MacMenuElements.h"

#include <algorithm>

#include "tovi/session/MacMenuRules.h"


namespace tovi::MacMenuElements {

using Row = MacMenuState::Row;

namespace {

Element disabledRow(const Row& row) { return Element{.kind = Element::Kind::disabled, .title = row.title, .row = row}; }

Element menuOf(const Row& row, std::optional<std::string> identifier, std::optional<std::int64_t> topLevelVersion) {
    return Element{.kind = Element::Kind::menu,
                   .title = row.title,
                   .identifier = std::move(identifier),
                   .row = row,
                   .topLevelVersion = topLevelVersion};
}

} // namespace

std::vector<Element> topMenus(const MacMenuState& state, bool barIdentifiers) {
    std::vector<Element> out;
    if (!state.version) return out;
    if (!barIdentifiers && state.note) {
        out.push_back(noteAction(*state.note));
        out.push_back(Element{.kind = Element::Kind::separator});
    }
    for (const auto& row : state.menus) {
        // A row without an id can't be fetched, and the bar identifier below dereferences the id,
        // so this test has to come first.
        if (!row.id) continue;
        if (!barIdentifiers && (!row.enabled || state.stale)) {
            out.push_back(disabledRow(row));
            continue;
        }
        out.push_back(menuOf(row, barIdentifiers ? std::optional(std::string(barPrefix) + *row.id) : std::nullopt,
                             state.version));
    }
    return out;
}

std::vector<Element> content(const MacMenuState::Content& content) {
    if (content.message) return {noteAction(*content.message)};
    std::vector<Element> out;
    for (const auto& section : content.sections) {
        if (section.empty()) continue;
        // A separator goes in only when something precedes it, so empty sections leave neither a
        // leading nor a doubled one.
        if (!out.empty()) out.push_back(Element{.kind = Element::Kind::separator});
        for (const auto& row : section) out.push_back(element(row));
    }
    // A menu is a list a person reads: past the shown rows the rest stays on the Mac.
    if (out.size() > shownLimit) {
        // With 450 rows in one section and `more` at 10, 50 rows fall past the limit and the note
        // counts 60. A negative `more` counts as zero.
        std::int64_t hidden = std::max<std::int64_t>(content.more, 0);
        for (auto it = out.begin() + std::ptrdiff_t(shownLimit); it != out.end(); ++it)
            if (it->kind != Element::Kind::separator && it->kind != Element::Kind::note) ++hidden;
        // The cut can land right after a separator; those are dropped because one is added before
        // the note.
        out.resize(shownLimit);
        while (!out.empty() && out.back().kind == Element::Kind::separator) out.pop_back();
        out.push_back(Element{.kind = Element::Kind::separator});
        out.push_back(noteAction(std::to_string(hidden) + std::string(MacMenuRules::moreSuffix)));
    }
    return out;
}

Element element(const Row& row) {
    switch (row.kind) {
    case Row::Kind::item: return Element{.kind = Element::Kind::action, .title = row.title, .subtitle = row.key, .row = row};
    case Row::Kind::note: return noteAction(row.title);
    case Row::Kind::submenu: break;
    }
    // Without a top-level version the element counts as a nested menu, which is opened by the
    // row's own id and version.
    if (row.enabled && row.id) return menuOf(row, std::nullopt, std::nullopt);
    return disabledRow(row);
}

Element noteAction(std::string_view text) {
    const bool fullStop = text.ends_with(").");
    const std::string_view working = fullStop ? text.substr(0, text.size() - 1) : text;
    if (working.ends_with(')')) {
        // For "Paused (locked)." the stop is set aside, `open` is 6 and the inner length is 15 - 6
        // - 3 = 6, giving "Paused." and "locked". The last " (" wins, so earlier brackets stay in
        // the title; an empty half leaves the text whole.
        if (const auto open = working.rfind(" ("); open != std::string_view::npos) {
            const auto head = working.substr(0, open);
            const auto inner = working.substr(open + 2, working.size() - open - 3);
            if (!head.empty() && !inner.empty())
                return Element{.kind = Element::Kind::note,
                               .title = std::string(head) + (fullStop ? "." : ""),
                               .subtitle = std::string(inner)};
        }
    }
    return Element{.kind = Element::Kind::note, .title = std::string(text)};
}

std::string mnemonicSafe(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    for (char c : title) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

} // namespace tovi::MacMenuElements
