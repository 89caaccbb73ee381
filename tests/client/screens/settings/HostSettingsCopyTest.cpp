// The settings panel's texts and choices: the readout and its spoken form, the away reach and
// state, the quality and frame-rate choices, the stream note, mode labels, the matching virtual
// screen and the text-size steps.

#include <gtest/gtest.h>

#include "ToviWords.h"
#include "screens/settings/HostSettingsCopy.h"
#include "tovi/pairing/MacAddress.h"

namespace tovi {
namespace {

using namespace HostSettingsCopy;
using M = DiscoveryPolicy::Method;

// Checks exact strings and numbers that free functions build from plain values. Stream, route and
// Mac state go in as arguments, so the expectations stand alone, apart from a MacInfo that one
// test edits between calls. Tables cover the choices where several conditions compete. Route
// wording goes through ToviWords::route on the expected side too, so those checks don't pin its
// output.
TEST(HostSettingsCopyTest, TheReadoutAndItsSpokenForm) {
    const RunningStream hd{1920, 1080, 60, 20, false};
    // Values and units are joined by no-break spaces and Wi‑Fi by a non-breaking hyphen, so a
    // narrow line can't split them; a plain space here would fail the comparison. The spoken form
    // uses an ordinary hyphen instead.
    EXPECT_EQ(readout(hd, M::wifi, false), "1920×1080 · 60\u00A0fps · 20\u00A0Mbps · " + ToviWords::route("Wi\u2011Fi"));
    EXPECT_EQ(readout(std::nullopt, std::nullopt, false), "尚未串流");
    // A wired route is the USB cable only over the cable; any other wired Ethernet never claims it.
    EXPECT_EQ(readout(std::nullopt, M::wired, true), "尚未串流 · 透過 USB");
    EXPECT_EQ(readout(std::nullopt, M::wired, false), "尚未串流 · 透過有線網路");
    EXPECT_EQ(spokenReadout(std::nullopt, M::wired, true, std::nullopt, std::nullopt), "尚未串流, 透過 USB 連線");
    EXPECT_EQ(spokenReadout(std::nullopt, M::wired, false, std::nullopt, std::nullopt), "尚未串流, 透過有線網路連線");
    EXPECT_EQ(spokenReadout(hd, M::wifi, false, std::nullopt, std::nullopt),
              "畫面 1920 乘 1080，每秒 60 張，流量每秒 20 百萬位元, 透過 Wi-Fi 連線");
    auto onVirtual = hd;
    onVirtual.onVirtualDisplay = true;
    const RemoteRoute vpn{RemoteRoute::Kind::vpn, std::nullopt};
    // The away phrase replaces the home one; without a round trip there is no delay phrase.
    EXPECT_EQ(spokenReadout(onVirtual, M::wifi, false, vpn, std::int64_t{42}),
              "畫面 1920 乘 1080，每秒 60 張，流量每秒 20 百萬位元，使用虛擬螢幕，已" + ToviWords::route(vpn.phrase()) +
                  "連線，來回延遲 42 毫秒");
    EXPECT_EQ(spokenReadout(std::nullopt, std::nullopt, false, vpn, std::nullopt), "尚未串流，已" + ToviWords::route(vpn.phrase()) + "連線");
    // A missing round trip leaves an en dash in the visible line, where the spoken form drops the
    // phrase altogether.
    EXPECT_EQ(awayLine(vpn, std::nullopt), "已連線 " + ToviWords::route(vpn.phrase()) + "・\u2013");
    EXPECT_EQ(awayLine(vpn, std::int64_t{9}), "已連線 " + ToviWords::route(vpn.phrase()) + "・9\u00A0ms");
    EXPECT_EQ(macWord(""), "Mac");
}

TEST(HostSettingsCopyTest, HowTheMacIsReachedAndWhichAwayStateShows) {
    MacInfo info;
    info.addresses = {MacAddress{"192.168.1.5", std::nullopt, std::string(MacAddress::lan), ""},
                      MacAddress{"100.64.0.7", std::nullopt, std::string(MacAddress::vpn), "Tailscale"}};
    // The VPN address wins although the LAN address is listed first.
    EXPECT_EQ(reach(info), "透過 Tailscale（100.64.0.7）");
    // This generic name is not repeated to the user: the text says private network and keeps the
    // address.
    info.addresses[1].via = "VPN (utun3)";
    EXPECT_EQ(reach(info), "透過 私人網路（100.64.0.7）");
    info.addresses = {MacAddress{"mac.example.net", std::nullopt, std::string(MacAddress::internet), ""}};
    EXPECT_EQ(reach(info), "透過網際網路（mac.example.net）");
    // Without addresses the text still names a private network, just with no address in brackets.
    info.addresses.clear();
    EXPECT_EQ(reach(info), "透過私人網路");

    // A saved pairing decides first. Otherwise the Mac's remote access is enough for canPair,
    // while a pairing target counts at home but not away: the target alone gives canPair with away
    // false and macNotSetUp with away true.
    struct Case { bool saved, remoteAccess, target, away; AwayState state; };
    for (const auto& c : std::vector<Case>{{true, false, false, false, AwayState::paired},
                                           {false, false, false, false, AwayState::macNotSetUp},
                                           {false, true, false, true, AwayState::canPair},
                                           {false, false, true, false, AwayState::canPair},
                                           {false, false, true, true, AwayState::macNotSetUp},
                                           {false, true, true, true, AwayState::canPair}})
        EXPECT_EQ(awayState(c.saved, c.remoteAccess, c.target, c.away), c.state)
            << c.saved << c.remoteAccess << c.target << c.away;

    // The same paired state has two notes: with remote access on, it promises the way back; with
    // it off, it tells the user to finish the setup on the Mac.
    info.remoteAccess = true;
    EXPECT_EQ(awayNote(AwayState::paired, "Studio", info, std::nullopt, false), "外出時，Tovi 會透過私人網路連回 Studio。");
    info.remoteAccess = false;
    EXPECT_EQ(awayNote(AwayState::paired, "Studio", info, std::nullopt, false),
              "外出使用前，在 Studio 的 Tovi 選擇「外出連線」，完成 Tailscale 設定。");
    EXPECT_EQ(awayNote(AwayState::canPair, "Studio", info, RemoteRoute{RemoteRoute::Kind::internet, {}}, false),
              "配對一次後，可透過自己的 Tailscale 網路連回 Studio。請用這台電腦掃描 Mac 顯示的配對碼。");
    // At home with a pairing target: the Mac's open door, in Chinese, naming this computer.
    EXPECT_EQ(awayNote(AwayState::canPair, "Studio", info, std::nullopt, true),
              "Studio 允許裝置不經配對就連線。請將這台電腦配對一次，之後設定改變時仍能連線，開啟遠端存取時也能在外出時連到 "
              "Studio。Studio 會顯示配對碼，請在這台電腦輸入。");
}

TEST(HostSettingsCopyTest, QualityAndFrameRateChoices) {
    // 12.5 Mbps matches no preset, so it is appended as an eighth, custom entry and the current
    // value stays in the list. 25 Mbps is a preset, which leaves the list at seven.
    auto choices = qualityChoices(12'500'000);
    ASSERT_EQ(choices.size(), 8u);
    EXPECT_EQ(choices.front(), std::make_pair(std::string("省流量・4 Mbps"), std::int64_t{4'000'000}));
    EXPECT_EQ(choices.back(), std::make_pair(std::string("自訂・12.5 Mbps"), std::int64_t{12'500'000}));
    EXPECT_EQ(qualityChoices(25'000'000).size(), 7u);
    const auto fps = frameRateChoices(60);
    ASSERT_EQ(fps.size(), 2u);
    EXPECT_EQ(fps[1].first, "60 張／秒");
    EXPECT_EQ(frameRateChoices(240).size(), 4u);
}

TEST(HostSettingsCopyTest, TheStreamNoteEndsWithWhatHoldsThisComputerBack) {
    const std::string start = "畫質流量以每秒 60 張計算，120 張約需兩倍流量。" + std::string(ToviWords::fastLinkNote);
    struct Case { int screen; bool lowPower, capped; std::int64_t ceiling; std::string tail; };
    // At most one tail follows the shared start. A screen of 60 gets its own sentence under a
    // ceiling of 120, but not under one of 60, where the screen takes nothing away.
    for (const auto& c : std::vector<Case>{{120, false, true, 120, " 外出時，這台電腦使用每秒 60 張，以減少流量。"},
                                           {120, true, false, 120, " 低耗電模式下，這台電腦最多每秒 60 張。"},
                                           {60, false, false, 120, " 這台電腦最多顯示每秒 60 張。"},
                                           {60, false, false, 60, ""},
                                           {120, false, false, 120, ""}})
        EXPECT_EQ(streamFooter({c.screen, c.lowPower, c.capped, c.ceiling}), start + c.tail) << c.screen << c.ceiling;
    EXPECT_EQ(directFooter("Studio", true, true),
              "讓裝置在沒有共同 Wi-Fi 時也能連上 Studio，方式類似 AirDrop。開啟後可能影響 Wi-Fi 畫面的流暢度。 這台電腦正使用直接連線，關閉後會中斷。");
}

TEST(HostSettingsCopyTest, ModeLabelsVirtualScreensAndTextSteps) {
    // The pixel size is added when it differs from the point size: here both are 1920 × 1080,
    // while the next mode has twice the pixels on each side.
    EXPECT_EQ(modeLabel({1, 1920, 1080, 1920, 1080, 60}), "1920 × 1080");
    EXPECT_EQ(modeLabel({2, 1512, 982, 3024, 1964, 120}), "1512 × 982（3024 × 1964 px）");

    // Sizes are held between 640 × 480 and 2560 × 1600, so 2732 × 2048 is cut and 600 × 400
    // raised. In between, 1025 × 769 becomes 1024 × 768, and a fractional scale of 1.5 becomes 2.
    struct Case { double w, h, scale; std::int64_t width, height, expectedScale; };
    for (const auto& c : std::vector<Case>{{1194, 834, 2, 1194, 834, 2}, {2732, 2048, 2, 2560, 1600, 2},
                                           {600, 400, 1, 640, 480, 1}, {1025, 769, 1, 1024, 768, 1},
                                           {2560.4, 1600.6, 1.5, 2560, 1600, 2}}) {
        const auto change = matchedVirtualScreen(1, c.w, c.h, c.scale);
        EXPECT_EQ(change.slot, 1);
        EXPECT_EQ(change.widthPt, c.width) << c.w;
        EXPECT_EQ(change.heightPt, c.height) << c.h;
        EXPECT_EQ(change.scale, c.expectedScale);
        EXPECT_EQ(change.autoSelect, true);
        EXPECT_FALSE(change.removeID);
    }

    // No stored size counts as 1, so one step leads to 0.75 or 1.25.
    EXPECT_EQ(stepText(std::nullopt, -1), 0.75);
    EXPECT_EQ(stepText(std::nullopt, 1), 1.25);
    // The ends hold: stepping past 0.5 or 1.5 returns the same value.
    EXPECT_EQ(stepText(0.5, -1), 0.5);
    EXPECT_EQ(stepText(1.5, 1), 1.5);
    EXPECT_EQ(stepText(1.1, -1), 0.75) << "off the steps counts as 1";
    EXPECT_EQ(stepText(1.1, 1), 1.25);
}

} // namespace
} // namespace tovi
