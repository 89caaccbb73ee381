// The device list's filter and the name editor: which rows each filter shows and in what order,
// the menu's title, the filter's text form, the editor's headings and which names may be saved.
#include <gtest/gtest.h>

#include "screens/connect/DeviceFilter.h"
#include "screens/connect/NameEditor.h"

namespace tovi {
namespace {

FoundMac row(const std::string& name, std::optional<std::string> macID, FoundMac::Route route = FoundMac::Route::network) {
    FoundMac mac;
    mac.name = name;
    mac.macID = std::move(macID);
    mac.route = route;
    return mac;
}

SavedMac saved(const std::string& macID, std::optional<Uuid> group, std::optional<double> lastConnectedAt) {
    SavedMac mac;
    mac.macID = macID;
    mac.name = macID;
    mac.groupID = group;
    mac.lastConnectedAt = lastConnectedAt;
    return mac;
}

std::vector<std::string> ids(const std::vector<FoundMac>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id());
    return out;
}

struct DeviceFilterTest : ::testing::Test {
    const Uuid desk = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    const Uuid home = *Uuid::parse("00000000-0000-4000-8000-000000000002");
    const Uuid gone = *Uuid::parse("00000000-0000-4000-8000-000000000003");
    const std::vector<ToviMacGroup> groups{{desk, "Desk"}, {home, "Home"}};
    // Rows: a found Mac that is not saved, saved Macs at home and away, one Mac with two rows.
    const std::vector<FoundMac> macs{row("Stranger", std::nullopt),
                                     row("A", "AAAA"),
                                     row("B", "BBBB", FoundMac::Route::remote),
                                     row("C", "CCCC"),
                                     row("C", "CCCC", FoundMac::Route::remote),
                                     row("Nameless", "ZZZZ")}; // a macID no saved Mac has
    const std::vector<SavedMac> savedMacs{saved("AAAA", desk, 100), saved("BBBB", desk, 300), saved("CCCC", std::nullopt, 100),
                                          saved("DDDD", desk, 500), // connected last, but has no row
                                          saved("EEEE", home, std::nullopt)};
};

TEST_F(DeviceFilterTest, EachFilterShowsItsRowsInItsOrder) {
    const struct {
        DeviceFilter filter;
        std::vector<std::string> rows;
    } cases[] = {
        {{}, ids(macs)},
        // Members by the saved record, in the rows' order; a Mac not saved, or in no group, is left out.
        {DeviceFilter::ofGroup(desk), {"network:A", "remote:BBBB"}},
        {DeviceFilter::ofGroup(home), {}}, // its only member has no row
        {DeviceFilter::ofGroup(gone), {}},
        // Newest first; equal dates: the larger macID first; a Mac with two rows once, as its first row.
        {{DeviceFilter::Kind::recent, {}}, {"remote:BBBB", "network:C", "network:A"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(visibleMacs(c.filter, macs, savedMacs)), c.rows) << c.filter.text();

    EXPECT_TRUE(visibleMacs({DeviceFilter::Kind::recent, {}}, macs, {saved("AAAA", desk, std::nullopt)}).empty())
        << "no saved Mac was ever connected";
    EXPECT_TRUE(visibleMacs({DeviceFilter::Kind::recent, {}}, {}, savedMacs).empty());
}

TEST_F(DeviceFilterTest, TitlesAndTheSelectedGroupFollowTheGroupList) {
    EXPECT_EQ(filterTitle({}, groups), "所有裝置");
    EXPECT_EQ(filterTitle({DeviceFilter::Kind::recent, {}}, groups), "最近連線");
    EXPECT_EQ(filterTitle(DeviceFilter::ofGroup(home), groups), "Home");
    EXPECT_EQ(selectedGroup(DeviceFilter::ofGroup(home), groups), (ToviMacGroup{home, "Home"}));
    // A group no longer listed: the list's title, nothing to rename or remove.
    EXPECT_EQ(filterTitle(DeviceFilter::ofGroup(gone), groups), "所有裝置");
    EXPECT_FALSE(selectedGroup(DeviceFilter::ofGroup(gone), groups));
    EXPECT_FALSE(selectedGroup({}, groups));
}

TEST_F(DeviceFilterTest, TheViewsTextFormRoundTripsAndAnythingElseIsAll) {
    for (const auto& filter : {DeviceFilter{}, DeviceFilter{DeviceFilter::Kind::recent, {}}, DeviceFilter::ofGroup(desk)})
        EXPECT_EQ(DeviceFilter::parse(filter.text()), filter) << filter.text();
    EXPECT_EQ(DeviceFilter::ofGroup(desk).text(), "group:" + desk.string());
    for (const char* text : {"", "group:", "group:nonsense", "Recent", "group"})
        EXPECT_EQ(DeviceFilter::parse(text), DeviceFilter{}) << text;
    EXPECT_NE(DeviceFilter::ofGroup(desk), DeviceFilter::ofGroup(home));
}

TEST_F(DeviceFilterTest, EditorHeadingsAndTheNamesEachMaySave) {
    EXPECT_EQ(editorTitle(std::nullopt), "");
    EXPECT_EQ(editorTitle(NameEditor::nickname("AAAA")), "裝置暱稱");
    EXPECT_EQ(editorTitle(NameEditor::newGroup("AAAA")), "新增群組");
    EXPECT_EQ(editorTitle(NameEditor::renameGroup(desk)), "重新命名群組");

    const struct {
        NameEditor editor;
        std::string draft;
        bool allowed;
    } cases[] = {
        {NameEditor::newGroup(), "Studio", true},
        {NameEditor::newGroup(), "  \t ", false},
        {NameEditor::newGroup(), "\x01\u200B", false},       // cleans to nothing
        {NameEditor::newGroup(), "desk", false},              // another group's name, letter case aside
        {NameEditor::newGroup("AAAA"), " DESK  ", false},
        {NameEditor::renameGroup(desk), "DESK", true},        // the edited group itself is skipped
        {NameEditor::renameGroup(desk), "home", false},
        {NameEditor::renameGroup(gone), "Studio", true},      // the save is what refuses a removed group
        {NameEditor::newGroup(), std::string(80, 'x'), true}, // cut to 64 on saving
        {NameEditor::nickname("AAAA"), "   ", true},          // an empty nickname removes it
        {NameEditor::nickname("AAAA"), "Desk", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameAllowed(c.editor, c.draft, groups), c.allowed) << editorTitle(c.editor) << " '" << c.draft << "'";
}

TEST_F(DeviceFilterTest, TheEditorsMapFormRoundTripsAndRefusesWhatNamesNoEditor) {
    for (const auto& editor : {NameEditor::newGroup(), NameEditor::newGroup("AAAA"), NameEditor::renameGroup(desk),
                               NameEditor::nickname("AAAA")})
        EXPECT_EQ(NameEditor::fromMap(editor.toMap()), editor) << editorTitle(editor);
    EXPECT_FALSE(NameEditor::fromMap({}));
    EXPECT_FALSE(NameEditor::fromMap({{"kind", "mac"}}));
    EXPECT_FALSE(NameEditor::fromMap({{"kind", "group"}, {"group", "not a uuid"}}));
}

} // namespace
} // namespace tovi
