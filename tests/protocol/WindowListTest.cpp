/*
 * Pins down the JSON exchanged about windows, applications and virtual screens. Most checks come
 * in pairs, a record against its exact JSON and text that must be refused, so a renamed member or
 * a loosened type shows up as a failure. Encoded output is compared after parsing, which leaves
 * member order free. The larger window list is also encoded and decoded again to show that nothing
 * is lost on the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/WireJson.h"
#include "tovi/session/AppInfo.h"
#include "tovi/session/LaunchApp.h"
#include "tovi/session/ToviVirtualScreens.h"
#include "tovi/session/WindowCommand.h"
#include "tovi/session/WindowList.h"

using namespace tovi;
using namespace tovi::testing;

TEST(StreamSource, CasesOnTheWire) {
    EXPECT_EQ(encodedJson(StreamSource::none()), json(R"({"none":{}})"));
    // A case is an object whose one key names it. The window id sits in the body under "_0", while
    // the cases without a value still carry an empty body.
    EXPECT_EQ(encodedJson(StreamSource::window(42)), json(R"({"window":{"_0":42}})"));
    EXPECT_EQ(encodedJson(StreamSource::desktop()), json(R"({"desktop":{}})"));
    EXPECT_EQ(decodeText<StreamSource>(R"({"window":{"_0":42}})"), StreamSource::window(42));
    EXPECT_EQ(decodeText<StreamSource>(R"({"desktop":{}})"), StreamSource::desktop());
    EXPECT_EQ(StreamSource::window(7).windowID(), 7u);
    EXPECT_FALSE(StreamSource::desktop().windowID());
    // Refused are a missing or negative id, two cases at once, no case, an unknown case, and
    // 4294967296, which is one above the unsigned 32-bit maximum.
    for (const char* bad : {R"({"window":{}})", R"({"window":{"_0":-1}})", R"({"none":{},"desktop":{}})", "{}",
                            R"({"window":{"_0":4294967296}})", R"({"tab":{}})"})
        EXPECT_FALSE(decodeText<StreamSource>(bad)) << bad;
}

TEST(WindowList, MinimalAndFull) {
    const auto minimal = decodeText<WindowList>(R"({"macName":"Studio","windows":[],"active":{"none":{}}})");
    ASSERT_TRUE(minimal);
    // The optional members are left untouched, so equality also proves that decoding did not fill
    // them with defaults.
    WindowList expected;
    expected.macName = "Studio";
    expected.active = StreamSource::none();
    EXPECT_EQ(*minimal, expected);
    EXPECT_EQ(encodedJson(*minimal), json(R"({"macName":"Studio","windows":[],"active":{"none":{}}})"));

    // Besides the optional members this holds an escaped slash, which must read as a plain one, a
    // height of -1, which is accepted, and an unknown member, which must be skipped so that newer
    // senders can still be read.
    const auto full = decodeText<WindowList>(R"({
        "displays":[{"id":1,"name":"Built-in"},{"id":4294967295,"name":"Side"}],
        "desktopDisplay":1,"frameRateCeiling":240,"macName":"Studio",
        "windows":[{"id":9,"title":"Notes \/ draft","appName":"Notes","bundleID":"app.notes","width":800,"height":-1}],
        "active":{"window":{"_0":9}},"launchID":"run-7","hostVersion":"2.1","protocol":1,"gestures":1,"clipboard":2,
        "future":"ignored"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->displays->at(1), (ToviDisplay{4294967295u, "Side"}));
    EXPECT_EQ(full->windows.at(0), (WindowInfo{9, "Notes / draft", "Notes", "app.notes", 800, -1}));
    EXPECT_EQ(full->active, StreamSource::window(9));
    EXPECT_EQ(full->frameRateCeiling, 240);
    EXPECT_EQ(full->clipboard, 2);
    EXPECT_EQ(Wire::decode<WindowList>(Wire::encode(*full)), full);
}

TEST(WindowList, RefusesMissingAndMistypedMembers) {
    // Each case below changes one place in this document. Displays and protocol may be absent, as
    // the minimal list shows, but once present they must be well formed.
    const Json valid = json(R"({"macName":"Studio","windows":[{"id":1,"title":"t","appName":"a","bundleID":"b",
        "width":1,"height":2}],"active":{"desktop":{}},"displays":[{"id":1,"name":"d"}],"protocol":1})");
    struct Case {
        const char* what;
        Json::json_pointer at;
        std::optional<Json> value; // nothing: remove
    };
    const std::vector<Case> cases{
        {"no active", Json::json_pointer("/active"), std::nullopt},
        {"no macName", Json::json_pointer("/macName"), std::nullopt},
        {"no windows", Json::json_pointer("/windows"), std::nullopt},
        {"macName a number", Json::json_pointer("/macName"), json("1")},
        {"window id negative", Json::json_pointer("/windows/0/id"), json("-1")},
        {"window without title", Json::json_pointer("/windows/0/title"), std::nullopt},
        {"window width fractional", Json::json_pointer("/windows/0/width"), json("1.5")},
        {"display name missing", Json::json_pointer("/displays/0/name"), std::nullopt},
        {"protocol a string", Json::json_pointer("/protocol"), json(R"("1")")},
        {"gestures a boolean", Json::json_pointer("/gestures"), json("true")},
    };
    // Without this check a mistake in the base document would make every refusal below pass for
    // the wrong reason.
    ASSERT_TRUE(decodeText<WindowList>(valid.dump()));
    for (const auto& c : cases) {
        Json changed = valid;
        if (c.value) {
            changed[c.at] = *c.value;
        } else {
            // An element is erased through its parent. For "/windows/0/title" the parent is
            // "/windows/0" and the key to erase is "title".
            changed[c.at.parent_pointer()].erase(c.at.back());
        }
        EXPECT_FALSE(decodeText<WindowList>(changed.dump())) << c.what;
    }
}

TEST(AppRecords, ListLaunchAndCommands) {
    const auto apps = decodeText<std::vector<AppInfo>>(R"([{"name":"Notes","bundleID":"app.notes"}])");
    ASSERT_TRUE(apps);
    EXPECT_EQ(*apps, (std::vector<AppInfo>{{"Notes", "app.notes"}}));
    EXPECT_FALSE(decodeText<std::vector<AppInfo>>(R"([{"name":"Notes"}])"));
    EXPECT_EQ(encodedJson(LaunchApp{"app.notes"}), json(R"({"bundleID":"app.notes"})"));

    EXPECT_EQ(encodedJson(WindowCommand{3, WindowCommand::Action::fullScreen}),
              json(R"({"id":3,"action":"fullScreen"})"));
    EXPECT_EQ(decodeText<WindowCommand>(R"({"id":3,"action":"minimize"})"),
              (WindowCommand{3, WindowCommand::Action::minimize}));
    // Names must match exactly: "fullscreen" differs from the accepted fullScreen by one capital
    // letter and is still refused.
    for (const char* action : {"Close", "fullscreen", "hide", ""})
        EXPECT_FALSE(decodeText<WindowCommand>(R"({"id":3,"action":")" + std::string(action) + "\"}")) << action;
}

TEST(VirtualScreens, SlotsAndChanges) {
    const auto three = decodeText<ToviVirtualScreens>(R"({"ids":[5,null,null]})");
    ASSERT_TRUE(three);
    // There are three slots, and an empty one is sent as null to keep the others in position. The
    // check counts entries and not filled ones, so one id and two nulls are enough.
    EXPECT_TRUE(three->hasEverySlot());
    EXPECT_EQ(three->ids, (std::vector<std::optional<std::uint32_t>>{5, std::nullopt, std::nullopt}));
    EXPECT_FALSE(three->error);
    // A list of the wrong length still decodes. It is up to the caller to ask hasEverySlot before
    // using a slot by its index.
    for (const char* count : {R"({"ids":[5,null]})", R"({"ids":[5,null,null,null]})"}) {
        const auto other = decodeText<ToviVirtualScreens>(count);
        ASSERT_TRUE(other) << count;
        EXPECT_FALSE(other->hasEverySlot()) << count;
    }
    // An error travels beside the ids and does not replace them: the list is required even when
    // something went wrong, as the text with an error alone shows below.
    EXPECT_EQ(decodeText<ToviVirtualScreens>(R"({"ids":[null,null,null],"error":"No room"})")->error, "No room");
    EXPECT_FALSE(decodeText<ToviVirtualScreens>(R"({"ids":[-5,null,null]})"));
    EXPECT_FALSE(decodeText<ToviVirtualScreens>(R"({"error":"x"})"));
    EXPECT_NE((ToviVirtualScreens{{5, std::nullopt, std::nullopt}, {}}),
              (ToviVirtualScreens{{5, 0u, std::nullopt}, {}})); // null equals only null

    // Both kinds of change share one record, and the members of the other kind are left out of the
    // JSON.
    EXPECT_EQ(encodedJson(ToviVirtualScreenChange::removal(1, 77)), json(R"({"slot":1,"removeID":77})"));
    // The caller gives just the slot and size; creation adds a scale of 2 and automatic selection.
    EXPECT_EQ(encodedJson(ToviVirtualScreenChange::creation(2, 1920, 1080)),
              json(R"({"slot":2,"widthPt":1920,"heightPt":1080,"scale":2,"autoSelect":true})"));
    EXPECT_EQ(decodeText<ToviVirtualScreenChange>(R"({"slot":1,"removeID":77})"),
              ToviVirtualScreenChange::removal(1, 77));
}
