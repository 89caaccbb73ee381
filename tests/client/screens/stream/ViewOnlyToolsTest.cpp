// The view-only screen's tools menu: which entries show, in which order, with which labels, for
// the session states that change them.
#include <gtest/gtest.h>

#include "screens/stream/ViewOnlyTools.h"

namespace tovi {
namespace {

// Turns a session state into one line of text and compares it whole: each case passes its state to
// ViewOnlyTools::entries, and the helper joins the action and title of every entry with spaces, so
// a missing, extra, moved or relabelled entry fails the same comparison. The text leaves out
// whether an entry is checkable, checked or enabled, so the second test reads those flags from the
// entries by index.
std::string actions(const std::vector<ViewOnlyTools::Entry>& entries) {
    std::string out;
    for (const auto& entry : entries) out += (out.empty() ? "" : " ") + entry.action + "=" + entry.title;
    return out;
}

TEST(ViewOnlyToolsTest, EntriesFollowTheSessionInTheirFixedOrder) {
    using S = ViewOnlyTools::State;
    // Every case expects these two entries first, whatever the state, so a row only has to spell
    // out what its flags add after them.
    const std::string stats = "stats=顯示即時連線資訊 actualPixels=以原始像素顯示（1:1）";
    const struct {
        const char* what;
        S state;
        std::string expected;
    } cases[] = {
        {"nothing on offer", S{}, stats},
        {"sound on offer, not playing", S{.hostSharesAudio = true}, stats + " audio=播放 Mac 聲音"},
        {"sound playing here", S{.hostSharesAudio = true, .playsHostAudio = true}, stats + " audio=靜音"},
        {"playing without the Mac sharing", S{.playsHostAudio = true}, stats},
        {"HDR only: the picker, not the full-colour switch", S{.supportsHDR = true, .supportsFullColor = true},
         stats + " colorMode=色彩模式"},
        {"motion colour: the picker", S{.supportsMotionColor = true}, stats + " colorMode=色彩模式"},
        {"full colour alone, off", S{.supportsFullColor = true}, stats + " fullColor=4:4:4 全色彩（高頻寬）"},
        {"full colour alone, on", S{.supportsFullColor = true, .fullColor = true}, stats + " fullColor=切回 HEVC"},
        {"a recorder", S{.recorder = true}, stats + " recording=錄製遠端畫面（無聲）"},
        {"recording", S{.recorder = true, .recording = true}, stats + " recording=停止錄影"},
        {"everything", S{.hostSharesAudio = true, .screenshots = true, .supportsFullColor = true, .recorder = true},
         stats + " audio=播放 Mac 聲音 screenshot=截圖與標註… fullColor=4:4:4 全色彩（高頻寬） recording=錄製遠端畫面（無聲）"},
    };
    for (const auto& c : cases) EXPECT_EQ(actions(ViewOnlyTools::entries(c.state)), c.expected) << c.what;
}

TEST(ViewOnlyToolsTest, SwitchesShowTheirStateAndRecordingWaitsForAFinishedMovie) {
    // No sound, screenshot or colour flag is set, so recording follows directly on the two fixed
    // entries and sits at index 2.
    const auto entries = ViewOnlyTools::entries({.showsConnectionStats = true, .recorder = true, .capturedMovie = true});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].checkable && entries[0].checked);
    EXPECT_TRUE(entries[1].checkable && !entries[1].checked);
    EXPECT_FALSE(entries[2].checkable);
    EXPECT_FALSE(entries[2].enabled) << "a movie still to save or discard blocks a new recording";
    // The same index holds here, but without a captured movie and with a recording running the
    // entry must stay enabled.
    EXPECT_TRUE(ViewOnlyTools::entries({.recorder = true, .recording = true})[2].enabled) << "a running recording can be stopped";
}

} // namespace
} // namespace tovi
