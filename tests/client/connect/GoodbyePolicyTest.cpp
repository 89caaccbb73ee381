// What the Mac's goodbye decides besides its line: whether to keep trying, whether the re-dial may
// go away from home, whether the line offers the update; the Mac's own message in place of the
// line, cut to 300 characters, and the minimum version named.

#include <gtest/gtest.h>

#include "connect/GoodbyePolicy.h"

namespace tovi {
namespace {

// Leaves out whatever a row does not name, which keeps "no flag" distinct from a flag of false.
Goodbye bye(std::string reason, std::optional<bool> reconnect = std::nullopt,
            std::optional<std::string> message = std::nullopt, std::optional<std::string> minimum = std::nullopt) {
    Goodbye g;
    g.reason = std::move(reason);
    g.reconnect = reconnect;
    g.message = std::move(message);
    g.minimumVersion = std::move(minimum);
    return g;
}

TEST(GoodbyePolicy, WhatEachEndDecides) {
    struct Row {
        const char* name;
        std::optional<Goodbye> goodbye;
        // This is the last input; the fields after it are the expected outcome.
        bool saved;
        bool reconnect, remoteAllowed, storeLink;
    };
    // A saved Mac may be re-dialled away from home and an unsaved one may not, except that
    // removal, required pairing and the two switch-offs forbid it even when saved. For reasons
    // that are not known ones, only a flag of true brings a reconnect; no flag counts as false.
    // The store link depends on the reason "update" alone, not on the flag.
    const Row rows[] = {
        {"no goodbye, saved", std::nullopt, true, true, true, false},
        {"no goodbye, not saved", std::nullopt, false, true, false, false},
        {"quit, saved", bye("quit"), true, true, true, false},
        {"quit, not saved", bye("quit"), false, true, false, false},
        {"removed", bye("removed", true), true, false, false, false},
        {"remote off", bye("remoteOff"), true, true, false, false},
        {"internet off", bye("internetOff"), true, true, false, false},
        {"busy, saved", bye("busy"), true, true, true, false},
        {"busy, not saved", bye("busy"), false, true, false, false},
        {"pairing required", bye("pairingRequired", true), true, false, false, false},
        // The known reasons ignore the goodbye's own flag and message.
        {"quit, flag false", bye("quit", false, "Bye"), true, true, true, false},
        {"update, reconnect", bye("update", true), true, true, true, true},
        {"update, no flag", bye("update"), false, false, false, true},
        {"other, reconnect", bye("maintenance", true), true, true, true, false},
        {"other, flag false", bye("maintenance", false), false, false, false, false},
        {"other, no flag", bye("maintenance"), true, false, true, false},
        {"a reason's case counts", bye("Quit"), true, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The two names only shape the text, which the next test checks.
        const auto out = GoodbyePolicy::outcome(row.goodbye, "Studio", "computer", row.saved);
        EXPECT_EQ(out.reconnect, row.reconnect);
        EXPECT_EQ(out.remoteAllowed, row.remoteAllowed);
        EXPECT_EQ(out.storeLink, row.storeLink);
    }
    EXPECT_TRUE(GoodbyePolicy::isKnownReason("busy"));
    // "update" has its own line but is not a known reason, which fits the rows above where its
    // reconnect flag is obeyed.
    EXPECT_FALSE(GoodbyePolicy::isKnownReason("update"));
}

TEST(GoodbyePolicy, TheMacsMessageAndTheMinimumVersion) {
    struct Row {
        const char* name;
        Goodbye goodbye;
        std::string text;
    };
    const std::string update = "Update Velnor Tovi on this computer to keep using Studio.";
    // The version is reduced to two parts: "v2.1.0 (87)" gives 2.1 and "3" gives 3.0, while "soon"
    // cannot be read and adds no sentence. A message made up only of blanks, a zero-width space
    // and a line break counts as none, so the standard line returns, and its ending follows the
    // reconnect flag.
    const Row rows[] = {
        {"update, version", bye("update", false, std::nullopt, "v2.1.0 (87)"),
         update + " It needs version 2.1 or later."},
        {"update, one-part version", bye("update", false, std::nullopt, "3"), update + " It needs version 3.0 or later."},
        {"update, version unreadable", bye("update", false, std::nullopt, "soon"), update},
        {"update, message replaces the whole line", bye("update", false, "Please update.", "2.1"), "Please update."},
        {"other, message", bye("maintenance", true, "Back at noon."), "Back at noon."},
        {"other, message cleaned to nothing", bye("maintenance", std::nullopt, " \u200B\n "),
         "Studio closed the connection. Tap it to try again."},
        {"other, no message, reconnect", bye("maintenance", true),
         "Studio closed the connection. Velnor Tovi will reconnect when it can."},
        {"known reasons keep their own line", bye("remoteOff", true, "Ignored."), "Studio turned off Remote Access."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Saved is true for each row, so the text varies only with the goodbye.
        EXPECT_EQ(GoodbyePolicy::outcome(row.goodbye, "Studio", "computer", true).text, row.text);
    }

    // A long message is cut to 300 characters before it is shown.
    const auto cut = GoodbyePolicy::outcome(bye("maintenance", true, std::string(400, 'a')), "Studio", "computer", true);
    // Exactly the first 300 characters, with no ellipsis added.
    EXPECT_EQ(cut.text, std::string(300, 'a'));
    const std::string wide = "\u6708"; // three bytes, one character
    std::string long400;
    // 400 characters make 1200 bytes, and the cut has to keep 300 characters, which is 900 bytes.
    // Counting bytes instead would leave only 100 characters.
    for (int i = 0; i < 400; ++i) long400 += wide;
    std::string first300;
    for (int i = 0; i < 300; ++i) first300 += wide;
    // Asks for the message directly, so the cut is seen without the choice between message and
    // standard line.
    EXPECT_EQ(GoodbyePolicy::message(bye("update", false, long400)), first300);
}

} // namespace
} // namespace tovi
