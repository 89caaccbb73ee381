// The stand-in Mac's displays and power as the settings panel meets them: virtual screens join
// the displays and refuse what does not fit their slot, display modes switch only from the mode
// the device saw, and sleeping answers before the session ends.

#include <gtest/gtest.h>

#include "testhost/SessionControls.h"
#include "tovi/core/Wire.h"
#include "tovi/session/KindRecords.h"

namespace tovi::testhost {
namespace {

using K = StreamMessageKind;

// Runs SessionControls alone, with no session or link: the hooks write what it sends, shows and
// ends into three lists that the tests read. The lists are declared before controls, so they exist
// before the hooks can run and are destroyed after it.
struct Controls : ::testing::Test {
    std::vector<std::pair<K, Bytes>> sent;
    std::vector<std::optional<std::uint32_t>> changes;
    std::vector<std::string> ends;
    SessionControls controls{SessionControls::Hooks{
        [this](K kind, Bytes payload) { sent.emplace_back(kind, std::move(payload)); },
        [this](std::optional<std::uint32_t> show) { changes.push_back(show); },
        [this](const std::string& why) { ends.push_back(why); }, [](const std::string&) {}}};

    // Searches from the newest record back for one of this kind and decodes it as a client would.
    // Earlier answers of the same kind are passed over, so a test reads the outcome of its latest
    // request.
    template <K kind>
    auto last() {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == kind) return KindRecords::fromHost<kind>(it->second);
        // Gives an empty result of the decoder's own return type. The call inside decltype is
        // never run; it only makes both returns agree, as auto requires.
        return decltype(KindRecords::fromHost<kind>(Bytes{}))();
    }
};

TEST_F(Controls, VirtualScreensJoinTheDisplaysAndRefuseWhatDoesNotFitTheirSlot) {
    controls.introduce();
    ASSERT_TRUE(last<K::toviVirtualScreens>());
    EXPECT_EQ(last<K::toviVirtualScreens>()->ids.size(), 3u);
    // Asks for slot 1. The new screen gets ID 100, which then stands at index 1 of the ids and
    // raises the displays from two to three.
    controls.virtualScreens(Wire::encode(ToviVirtualScreenChange::creation(1, 1920, 1080)));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], 100u) << "autoSelect streams the new screen";
    EXPECT_EQ(controls.displays().size(), 3u);
    EXPECT_EQ(controls.displays().back().name, "Tovi Virtual 1");
    EXPECT_EQ(last<K::toviVirtualScreens>()->ids[1], 100u);

    // The same request again: slot 1 now holds screen 100, so it is refused.
    controls.virtualScreens(Wire::encode(ToviVirtualScreenChange::creation(1, 1920, 1080)));
    EXPECT_EQ(last<K::toviVirtualScreens>()->error, "That slot is taken.");
    // A removal names both slot and screen. Slot 1 holds 100 and not 7, so nothing is removed.
    controls.virtualScreens(Wire::encode(ToviVirtualScreenChange::removal(1, 7)));
    EXPECT_EQ(last<K::toviVirtualScreens>()->error, "That screen is already gone.");
    // Slot and ID now match: the slot empties, the earlier error is gone from the answer and two
    // displays remain.
    controls.virtualScreens(Wire::encode(ToviVirtualScreenChange::removal(1, 100)));
    EXPECT_FALSE(last<K::toviVirtualScreens>()->error);
    EXPECT_FALSE(last<K::toviVirtualScreens>()->ids[1]);
    EXPECT_EQ(controls.displays().size(), 2u);
}

TEST_F(Controls, AModeChangesOnlyFromTheModeTheDeviceSaw) {
    controls.resolution(Wire::encode(ToviResolutionRequest{ToviResolutionRequest::List{2}}), 1);
    auto options = last<K::toviResolution>();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->display, 2u);
    EXPECT_EQ(options->current, 21);
    EXPECT_FALSE(options->original);
    // Set carries the display, the mode the device saw and the mode it wants. Display 2 is at 21
    // as stated, so it switches to 23 and keeps 21 as the original.
    controls.resolution(Wire::encode(ToviResolutionRequest{ToviResolutionRequest::Set{2, 21, 23}}), 1);
    options = last<K::toviResolution>();
    EXPECT_EQ(options->current, 23);
    EXPECT_EQ(options->original, 21);
    // Still claims to have seen 21 while the display is at 23. The request is refused, and the
    // answer carries the mode in force so the device can choose again.
    controls.resolution(Wire::encode(ToviResolutionRequest{ToviResolutionRequest::Set{2, 21, 22}}), 1);
    EXPECT_EQ(last<K::toviResolution>()->error, "The display changed; choose again.");
    EXPECT_EQ(last<K::toviResolution>()->current, 23);
    controls.resolution(Wire::encode(ToviResolutionRequest{ToviResolutionRequest::List{9}}), 1);
    EXPECT_EQ(last<K::toviResolution>()->error, "No such display.");
}

TEST_F(Controls, SleepingAnswersBeforeTheSessionEndsAndTheSwitchesReportTheirState) {
    // An ordinary switch reports its new state and leaves the session running.
    controls.hostAction(Wire::encode(ToviHostActionRequest{"setKeepAwake", false}));
    EXPECT_EQ(last<K::toviHostAction>()->keepAwake, false);
    EXPECT_TRUE(ends.empty());
    controls.hostAction(Wire::encode(ToviHostActionRequest{"sleepMac", std::nullopt}));
    const auto answer = last<K::toviHostAction>();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->action, "sleepMac");
    EXPECT_TRUE(answer->ok);
    // The end hook is called once, with the name of the action as the reason.
    EXPECT_EQ(ends, std::vector<std::string>{"sleepMac"});
}

} // namespace
} // namespace tovi::testhost
