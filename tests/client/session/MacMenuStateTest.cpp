// The mirrored Mac menus as a value: top-level messages, the sections of a fetched menu, answers
// matched to waiting fetches, presses and their verdicts, and the endings (expiry, reset, a
// replaced connection).

#include <gtest/gtest.h>

#include "session/MacMenuState.h"

namespace tovi {
namespace {

using Row = MacMenuState::Row;
using Kind = Row::Kind;
using Mark = Row::Mark;
// Expected wherever a menu's version no longer fits: fetches ended by a newer menu bar or a
// replaced connection, answers of another version, and refused presses that carry no note.
constexpr const char* changedText = "The menus changed. Open the menu again.";

// The id is optional so that a test can build an item without one. The other fields keep their
// defaults, which give an enabled row.
MacMenuItem item(std::optional<std::string> id, std::string title) {
    MacMenuItem out;
    out.id = std::move(id);
    out.title = std::move(title);
    return out;
}
MacMenuItem separator() {
    MacMenuItem out;
    out.separator = true;
    return out;
}
// Leaves `answering` unset, which is what makes this a top-level message and not an answer to a
// fetch or a press.
MacMenu bar(std::int64_t version, std::vector<MacMenuItem> menus = {item("1", "File"), item("2", "Edit")}) {
    MacMenu out;
    out.version = version;
    out.app = "Finder";
    out.menus = std::move(menus);
    return out;
}
// The version is optional so that an answer lacking it can be tried against a waiting fetch.
MacMenu answer(std::int64_t token, std::optional<std::int64_t> version, std::vector<MacMenuItem> items = {}) {
    MacMenu out;
    out.answering = token;
    out.version = version;
    out.items = std::move(items);
    return out;
}
// Carries neither version nor items. An empty `pressed` stands for a message that leaves the field
// out.
MacMenu verdict(std::int64_t token, std::optional<bool> pressed) {
    MacMenu out;
    out.answering = token;
    out.pressed = pressed;
    return out;
}
// Builds a waiting fetch to put straight into the state, so no request is needed. The keys name
// its callers, and each key gets its own entry in the results when the fetch ends.
MacMenuState::Wait wait(std::string id, std::int64_t version, std::int64_t token, std::vector<std::int64_t> keys,
                        double sentAt = 0) {
    return {std::move(id), "Title " + std::to_string(token), version, token, std::move(keys), sentAt};
}
// A row that `press` accepts once a menu bar of version 3 has arrived. The rejection cases each
// spoil one field of it.
Row pressable(std::string id, std::int64_t version = 3) {
    return Row{.kind = Kind::item, .id = std::move(id), .title = "Copy", .enabled = true, .version = version};
}
std::vector<std::string> titles(const MacMenuState::Section& section) {
    std::vector<std::string> out;
    for (const auto& row : section) out.push_back(row.title);
    return out;
}

TEST(MacMenuState, TopLevelMessages) {
    MacMenuState state;
    // One fetch is older than the coming version 3 and one matches it, so a single message shows
    // which of them ends.
    state.waiting = {wait("1", 2, 10, {1, 2}), wait("2", 3, 11, {3})};
    auto unversioned = bar(3);
    unversioned.version.reset();
    // Copies the whole state, so the comparison also covers the waiting fetches and not just the
    // menus.
    const auto before = state;
    auto ignored = state.receive(unversioned);
    EXPECT_EQ(state, before) << "a top-level message without a version changes nothing";
    EXPECT_FALSE(ignored.topChanged);

    // Ids "0" and "01234" and the second "5" are expected to be dropped, which leaves "5" and the
    // forty ids from 10 to 49 for the limit of 32.
    std::vector<MacMenuItem> many = {item("0", "Zero"), item("01234", "Long"), item("5", "First"), item("5", "Again")};
    for (int i = 10; i < 50; ++i) many.push_back(item(std::to_string(i), "M" + std::to_string(i)));
    auto first = state.receive(bar(3, many));
    EXPECT_TRUE(first.topChanged);
    ASSERT_EQ(state.menus.size(), 32u);
    EXPECT_EQ(state.menus[0], (Row{.kind = Kind::submenu, .id = "5", .title = "First", .enabled = true, .version = 3}));
    // Dropped entries don't count towards the limit: "5" takes index 0 and 10 to 40 take indexes 1
    // to 31. Had the list been cut to 32 first, the last id would be 37.
    EXPECT_EQ(state.menus[31].id, "40");
    // Only the fetch of the older version ends, once per waiting caller.
    ASSERT_EQ(first.done.size(), 2u);
    EXPECT_EQ(first.done[0], (MacMenuState::Done{1, MacMenuState::Content::saying(changedText)}));
    EXPECT_EQ(first.done[1].key, 2);
    ASSERT_EQ(state.waiting.size(), 1u);
    EXPECT_EQ(state.waiting[0].token, 11);

    EXPECT_FALSE(state.receive(bar(3, many)).topChanged) << "the same menus again rebuild nothing";
    auto renamed = bar(3, many);
    renamed.app = "Notes";
    EXPECT_TRUE(state.receive(renamed).topChanged) << "the app's name alone is a change";
}

TEST(MacMenuState, StaleMenuBarNotes) {
    struct Case {
        std::optional<std::string> app, note;
        std::string expected;
    };
    // A note from the Mac wins when it has visible text. A missing or blank one is replaced by a
    // sentence built from the app's name, or from "The app" when there is no name.
    for (const auto& c : std::vector<Case>{{"Finder", std::nullopt, "Finder isn’t responding."},
                                           {"Finder", "  ", "Finder isn’t responding."},
                                           {std::nullopt, std::nullopt, "The app isn’t responding."},
                                           {"Finder", "Busy (saving).", "Busy (saving)."}}) {
        // A fresh state for each case, so no note or app name from the case before can satisfy the
        // check.
        MacMenuState state;
        auto message = bar(4);
        message.stale = true;
        message.app = c.app;
        message.note = c.note;
        state.receive(message);
        EXPECT_TRUE(state.stale);
        EXPECT_EQ(state.note, c.expected);
    }
}

TEST(MacMenuState, SectionsOfAFetchedMenu) {
    // All marked items share the id "9" and all of them are expected as rows. Unlike the top-level
    // menus, a fetched menu keeps items with a repeated id.
    auto marked = [](std::string title, std::string mark) {
        auto out = item("9", std::move(title));
        out.mark = std::move(mark);
        return out;
    };
    // The key given here is missing from the expected row below: a submenu's row shows no
    // shortcut, while an ordinary item such as "Save" keeps its own.
    auto sub = item("7", "Open Recent");
    sub.submenu = true;
    sub.key = "⌘O";
    auto keyed = item("8", "Save");
    keyed.key = "⌘S";
    auto disabled = item("6", "Undo");
    disabled.enabled = false;
    // Separators split the list into sections, so "A" stands alone and everything from "B" on
    // forms the second. The item whose title is only spaces gets no row, which is why "Open
    // Recent" follows "No id" directly.
    const std::vector<MacMenuItem> items = {separator(), item("1", "A"), separator(), separator(), item("2", "B"),
                                            item(std::nullopt, "No id"), item("3", "   "), sub, keyed, disabled,
                                            marked("On", "✓"), marked("Mixed", "–"), marked("Dash", "-"),
                                            marked("Off", "")};
    // The arguments after the items are the stale flag, the note, the number of items left out,
    // and the version copied into the rows.
    const auto out = MacMenuState::sections(items, false, std::nullopt, 0, 5);
    ASSERT_EQ(out.size(), 2u) << "a leading separator and a doubled one make no empty section";
    EXPECT_EQ(titles(out[0]), (std::vector<std::string>{"A"}));
    const auto& rows = out[1];
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"B", "No id", "Open Recent", "Save", "Undo", "On", "Mixed",
                                                      "Dash", "Off"}));
    EXPECT_TRUE(rows[0].enabled);
    EXPECT_FALSE(rows[1].enabled) << "an item without an id is shown but disabled";
    EXPECT_EQ(rows[2], (Row{.kind = Kind::submenu, .id = "7", .title = "Open Recent", .enabled = true, .version = 5}));
    EXPECT_EQ(rows[3].key, "⌘S");
    EXPECT_FALSE(rows[4].enabled);
    EXPECT_EQ(rows[5].mark, Mark::on);
    EXPECT_EQ(rows[6].mark, Mark::mixed);
    EXPECT_EQ(rows[7].mark, Mark::mixed);
    EXPECT_EQ(rows[8].mark, Mark::off);

    for (const auto& section : MacMenuState::sections(items, true, std::nullopt, 0, 5))
        for (const auto& row : section) EXPECT_FALSE(row.enabled) << "a stale answer is all disabled: " << row.title;

    struct Case {
        std::vector<MacMenuItem> items;
        std::optional<std::string> note;
        std::int64_t more;
        std::vector<std::vector<std::string>> expected;
    };
    // "No items" appears only when there is neither an item nor a note. A note gets a section of
    // its own at the top, the count of left-out items gets one at the end, and a count of zero or
    // below adds nothing.
    for (const auto& c : std::vector<Case>{
             {{}, std::nullopt, 0, {{"No items"}}},
             {{}, std::nullopt, -3, {{"No items"}}},
             {{item("1", "A")}, std::nullopt, 2, {{"A"}, {"2 more on the Mac"}}},
             {{}, "Busy.", 0, {{"Busy."}}},
             {{item("1", "A")}, "Busy.", 0, {{"Busy."}, {"A"}}},
         }) {
        const auto got = MacMenuState::sections(c.items, false, c.note, c.more, 1);
        std::vector<std::vector<std::string>> shown;
        for (const auto& section : got) shown.push_back(titles(section));
        EXPECT_EQ(shown, c.expected);
        // The last row is an ordinary item only if the menu has items and nothing was left out.
        // The final case shows this: its note comes first and "A" still ends the list.
        EXPECT_EQ(got.back().back().kind, c.items.empty() || c.more > 0 ? Kind::note : Kind::item);
    }
    EXPECT_EQ(MacMenuState::sections({}, false, std::nullopt, 0, 1)[0][0], Row::note("No items"))
        << "note rows carry no id, key or version and are disabled";
}

TEST(MacMenuState, AnswersEndTheFetchTheyName) {
    MacMenuState state;
    state.receive(bar(3));
    // Tokens 10 and 12 wait for the same menu and version, so only the token can tell which fetch
    // an answer belongs to.
    state.waiting = {wait("1", 3, 10, {1, 2}), wait("2", 3, 11, {3}), wait("1", 3, 12, {4})};
    auto got = state.receive(answer(11, 3, {item("1", "New")}));
    ASSERT_EQ(got.done.size(), 1u);
    EXPECT_EQ(got.done[0].key, 3);
    EXPECT_EQ(titles(got.done[0].content.sections.at(0)), (std::vector<std::string>{"New"}));

    auto more = answer(10, 3);
    more.more = 4;
    got = state.receive(more);
    ASSERT_EQ(got.done.size(), 2u) << "every caller of the fetch hears";
    EXPECT_EQ(got.done[1].content.more, 4);
    EXPECT_EQ(got.done[1].content.sections.back()[0].title, "4 more on the Mac");

    // The fetch asked for version 3. An answer with no version or with version 2 still ends it,
    // but the caller gets the message and not the items that came along.
    for (auto version : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{2}}) {
        state.waiting = {wait("1", 3, 12, {4})};
        got = state.receive(answer(12, version, {item("1", "New")}));
        ASSERT_EQ(got.done.size(), 1u);
        EXPECT_EQ(got.done[0].content.message, changedText);
    }
    EXPECT_TRUE(state.waiting.empty());
    EXPECT_TRUE(state.receive(answer(99, 3)).done.empty()) << "an unknown token changes nothing";
}

TEST(MacMenuState, PressesAndVerdicts) {
    MacMenuState state;
    // `press` returns an empty result when there is nothing to do. Otherwise it holds either the
    // request to send or a refusal to report.
    EXPECT_FALSE(state.press(pressable("1"), 1)) << "no version: nothing to press";
    state.receive(bar(3));
    auto submenu = pressable("1");
    submenu.kind = Kind::submenu;
    auto disabled = pressable("1");
    disabled.enabled = false;
    auto noID = pressable("1");
    noID.id.reset();
    auto noVersion = pressable("1");
    noVersion.version.reset();
    // These rows give neither a request nor a refusal, and none is remembered as a choice waiting
    // for its verdict.
    for (const auto& row : {submenu, disabled, noID, noVersion, Row::note("x")}) EXPECT_FALSE(state.press(row, 1));
    EXPECT_TRUE(state.choices.empty());

    // One press more than the 16 that are remembered, so tokens 2 to 17 remain. The id and the
    // token share a number to make each request easy to check.
    for (int token = 1; token <= 17; ++token) {
        auto sent = state.press(pressable(std::to_string(token)), token);
        ASSERT_TRUE(sent);
        EXPECT_EQ(std::get<PressMenuItem>(*sent), (PressMenuItem{3, std::to_string(token), "Copy", token}));
    }
    ASSERT_EQ(state.choices.size(), 16u);
    EXPECT_EQ(state.choices.front().token, 2) << "the 17th press drops the oldest";
    EXPECT_FALSE(state.receive(verdict(1, false)).refusal) << "a verdict for a dropped press changes nothing";

    EXPECT_FALSE(state.receive(verdict(2, std::nullopt)).refusal) << "pressed missing is no refusal";
    EXPECT_FALSE(state.receive(verdict(3, true)).refusal);
    auto refused = state.receive(verdict(4, false));
    ASSERT_TRUE(refused.refusal);
    // The title and id come from the remembered press, since the verdict brings only its token.
    // The last value is true for a refusal by the Mac and false for one made here while the menus
    // are stale.
    EXPECT_EQ(*refused.refusal, (MacMenuState::Refusal{"Copy", "4", changedText, true}));
    auto withNote = verdict(5, false);
    withNote.note = "Not now.";
    EXPECT_EQ(state.receive(withNote).refusal->note, "Not now.");
    // Of the 16 remembered presses, the verdicts for tokens 2, 3, 4 and 5 each removed one,
    // including the verdict without `pressed`.
    EXPECT_EQ(state.choices.size(), 12u);
    EXPECT_FALSE(state.receive(verdict(5, false)).refusal) << "each verdict is heard once";

    // The same version again but stale: the press is now answered at once with a refusal that
    // carries the stale note, and no request is made.
    auto stale = bar(3);
    stale.stale = true;
    state.receive(stale);
    auto press = state.press(pressable("1"), 40);
    ASSERT_TRUE(press);
    EXPECT_EQ(std::get<MacMenuState::Refusal>(*press),
              (MacMenuState::Refusal{"Copy", "1", "Finder isn’t responding.", false}));
    EXPECT_EQ(state.choices.size(), 12u) << "a refused press is not remembered";
}

TEST(MacMenuState, EndingsOfWaitingFetches) {
    MacMenuState state;
    state.receive(bar(3));
    // The send times are out of order on purpose, so the oldest wait is not the first in the list.
    state.waiting = {wait("1", 3, 10, {1}, 2.0), wait("2", 3, 11, {2, 3}, 1.0), wait("3", 3, 12, {4}, 5.0)};
    EXPECT_EQ(state.oldestWait(), 1.0);
    EXPECT_EQ(state.waitingKeys(), (std::vector<std::int64_t>{1, 2, 3, 4}));

    // At 6.0 with a time-out of 4.0 the ages are 4, 5 and 1, so the first two fetches end and the
    // third stays. Results follow the order of the list, not the age, and an empty name becomes
    // "The Mac".
    auto expired = state.expire(6.0, 4.0, "");
    ASSERT_EQ(expired.size(), 3u) << "a fetch exactly at the time-out ends too";
    EXPECT_EQ(expired[0].key, 1);
    EXPECT_EQ(expired[2].key, 3);
    EXPECT_EQ(expired[0].content.message, "The Mac didn’t answer. Open the menu again.");
    EXPECT_EQ(state.expire(6.0, 4.0, "Studio").size(), 0u);
    // The remaining fetch was sent at 5.0 and reaches exactly 4.0 seconds here.
    EXPECT_EQ(state.expire(9.0, 4.0, "Studio")[0].content.message, "Studio didn’t answer. Open the menu again.");

    state.waiting = {wait("1", 3, 10, {1, 2}), wait("2", 3, 11, {3})};
    state.choices = {{5, "9", "Copy"}};
    // Verdicts for presses sent over the old connection are no longer expected, so the remembered
    // choices go together with the fetches.
    auto replaced = state.connectionReplaced();
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[2], (MacMenuState::Done{3, MacMenuState::Content::saying(changedText)}));
    EXPECT_TRUE(state.waiting.empty());
    EXPECT_TRUE(state.choices.empty());
    EXPECT_EQ(state.menus.size(), 2u) << "the menus stay across a replaced connection";

    state.waiting = {wait("1", 3, 10, {1, 2}), wait("2", 3, 11, {3})};
    auto reset = state.reset();
    ASSERT_EQ(reset.size(), 3u);
    for (std::size_t i = 0; i < reset.size(); ++i) {
        EXPECT_EQ(reset[i].key, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(reset[i].content.message, "Not connected.");
    }
    // Unlike a replaced connection, a reset also drops the menus, the version and the app's name.
    EXPECT_EQ(state, MacMenuState{});
    EXPECT_FALSE(state.oldestWait());
}

TEST(MacMenuState, MenusBuiltEarlierAreFoundAgainByTitle) {
    MacMenuState state;
    EXPECT_FALSE(state.barMenuID("1", "File"));
    // The ids have moved: "1" was asked about as "File" but now belongs to "Edit", and two menus
    // share the title "File".
    state.receive(bar(3, {item("1", "Edit"), item("2", "File"), item("3", "File")}));
    // An exact match of id and title goes before the first menu of that title, which would be "2".
    EXPECT_EQ(state.barMenuID("3", "File"), "3") << "the same id and title";
    EXPECT_EQ(state.barMenuID("1", "File"), "2") << "the id moved: the first menu of that title";
    // Id "2" still exists, but an id whose title differs is not accepted on its own.
    EXPECT_FALSE(state.barMenuID("2", "View")) << "no menu of that title any more";
}

} // namespace
} // namespace tovi
