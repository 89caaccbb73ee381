/*
 * Exercises the rules that decide whether the hardware keyboard or the person holds the input
 * focus, or nobody does. Each event goes into a policy object, which updates its state and returns
 * the actions its caller should carry out. Taking and letting go are only requests: the hold stays
 * as it was until became or resigned reports what really happened. Changing the owner of a focus
 * already held takes effect at once. The table checks single events from prepared states, and the
 * round trips check that the state carries over from one event to the next.
 */
#include "input/HardwareKeyboardPolicy.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using Policy = HardwareKeyboardPolicy;
using Hold = Policy::Hold;
using Taker = Policy::Taker;
using Action = Policy::Action;
using Actions = Policy::Actions;

// An empty list means that the caller has nothing to do, not that nothing changed: resigning from
// an own hold returns it and still sets the hold to none.
const Actions none{};
// The flag tells for whom the focus is taken: true for the hardware keyboard, false for the
// person.
const Actions takeAuto{Action::take(true)};
const Actions takeOwn{Action::take(false)};
const Actions letGo{Action::letGo()};
const Actions makeOwn{Action::makeOwn()};
const Actions makeAuto{Action::makeAutomatic()};

// Writes the fields directly instead of replaying events, so a row depends on no other rule than
// its own. With lastHeld left at none there is no earlier hold for an unasked became to resume.
Policy state(Hold hold, bool attached, std::set<Taker> takers, bool onScreen, Hold lastHeld = Hold::none) {
    Policy policy(attached);
    policy.hold = hold;
    policy.takers = std::move(takers);
    policy.onScreen = onScreen;
    policy.lastHeld = lastHeld;
    return policy;
}

// One row per line of the decision table: the state before, the event, the actions and the hold after.
TEST(HardwareKeyboardPolicy, decisionTable) {
    struct Row {
        const char* name;
        // The rows are const and the events change the policy, so the loop runs each event on a
        // copy.
        Policy before;
        std::function<Actions(Policy&)> event;
        Actions actions;
        // For rows that expect a take or a letGo this is the hold before the focus has moved:
        // "hidden holding" returns letGo and still reads own.
        Hold holdAfter;
    };
    // Any open taker blocks an automatic take. "Free" in a row's name means that a keyboard is
    // attached and no taker is open.
    const std::set<Taker> open{Taker::settings};
    // An own hold survives a detached keyboard and an opening taker, while an automatic one is let
    // go in both cases. An unasked became resumes the last hold if there was one; otherwise it
    // becomes automatic when free and own when not. Toggling an own hold hands it back to the
    // keyboard if that is free, and with no keyboard attached lets it go. Showing or toggling from
    // none asks for a take only while on screen.
    const Row rows[] = {
        {"joined attached", state(Hold::own, true, {}, false, Hold::own), [](Policy& p) { return p.joined(); }, takeAuto, Hold::none},
        {"joined with a taker", state(Hold::none, true, open, false), [](Policy& p) { return p.joined(); }, none, Hold::none},
        {"joined detached", state(Hold::none, false, {}, false), [](Policy& p) { return p.joined(); }, none, Hold::none},
        {"left", state(Hold::own, true, {}, true), [](Policy& p) { return p.left(); }, none, Hold::none},
        {"resigned from own", state(Hold::own, true, {}, true), [](Policy& p) { return p.resigned(); }, none, Hold::none},
        {"resigned holding nothing", state(Hold::none, true, {}, true), [](Policy& p) { return p.resigned(); }, none, Hold::none},
        {"became unasked, free", state(Hold::none, true, {}, true), [](Policy& p) { return p.became(std::nullopt); }, none, Hold::automatic},
        {"became unasked, not free", state(Hold::none, false, {}, true), [](Policy& p) { return p.became(std::nullopt); }, none, Hold::own},
        {"became unasked resumes", state(Hold::none, true, {}, true, Hold::own), [](Policy& p) { return p.became(std::nullopt); }, none, Hold::own},
        {"became automatic, free", state(Hold::none, true, {}, true), [](Policy& p) { return p.became(true); }, none, Hold::automatic},
        {"became automatic, taker open", state(Hold::none, true, open, true), [](Policy& p) { return p.became(true); }, letGo, Hold::automatic},
        {"became own, taker open", state(Hold::none, true, open, true), [](Policy& p) { return p.became(false); }, none, Hold::own},
        {"shown none on screen", state(Hold::none, false, {}, true), [](Policy& p) { return p.shown(true); }, takeOwn, Hold::none},
        {"shown none off screen", state(Hold::none, false, {}, false), [](Policy& p) { return p.shown(true); }, none, Hold::none},
        {"shown automatic", state(Hold::automatic, true, {}, true), [](Policy& p) { return p.shown(true); }, makeOwn, Hold::own},
        {"shown own", state(Hold::own, true, {}, true), [](Policy& p) { return p.shown(true); }, none, Hold::own},
        {"hidden holding", state(Hold::own, true, {}, true), [](Policy& p) { return p.shown(false); }, letGo, Hold::own},
        {"hidden holding nothing", state(Hold::none, true, {}, true), [](Policy& p) { return p.shown(false); }, none, Hold::none},
        {"attached unchanged", state(Hold::none, true, {}, true), [](Policy& p) { return p.attachedChanged(true); }, none, Hold::none},
        {"attached, free", state(Hold::none, false, {}, true), [](Policy& p) { return p.attachedChanged(true); }, takeAuto, Hold::none},
        {"attached, taker open", state(Hold::none, false, open, true), [](Policy& p) { return p.attachedChanged(true); }, none, Hold::none},
        {"attached while own", state(Hold::own, false, {}, true), [](Policy& p) { return p.attachedChanged(true); }, none, Hold::own},
        {"detached automatic", state(Hold::automatic, true, {}, true), [](Policy& p) { return p.attachedChanged(false); }, letGo, Hold::automatic},
        {"detached own", state(Hold::own, true, {}, true), [](Policy& p) { return p.attachedChanged(false); }, none, Hold::own},
        {"taker opens on automatic", state(Hold::automatic, true, {}, true), [](Policy& p) { return p.takersChanged({Taker::menus}); }, letGo, Hold::automatic},
        {"taker opens on own", state(Hold::own, true, {}, true), [](Policy& p) { return p.takersChanged({Taker::menus}); }, none, Hold::own},
        {"takers stay empty", state(Hold::none, true, {}, true), [](Policy& p) { return p.takersChanged({}); }, none, Hold::none},
        {"takers close, free", state(Hold::none, true, open, true), [](Policy& p) { return p.takersChanged({}); }, takeAuto, Hold::none},
        {"takers close, held", state(Hold::own, true, open, true), [](Policy& p) { return p.takersChanged({}); }, none, Hold::own},
        {"toggled none", state(Hold::none, true, {}, true), [](Policy& p) { return p.toggled(); }, takeOwn, Hold::none},
        {"toggled none off screen", state(Hold::none, true, {}, false), [](Policy& p) { return p.toggled(); }, none, Hold::none},
        {"toggled automatic", state(Hold::automatic, true, {}, true), [](Policy& p) { return p.toggled(); }, makeOwn, Hold::own},
        {"toggled own, free", state(Hold::own, true, {}, true), [](Policy& p) { return p.toggled(); }, makeAuto, Hold::automatic},
        {"toggled own, no keyboard", state(Hold::own, false, {}, true), [](Policy& p) { return p.toggled(); }, letGo, Hold::own},
    };
    for (const auto& row : rows) {
        Policy policy = row.before;
        // The event has to run first, since the next check reads the hold it leaves behind.
        EXPECT_EQ(row.event(policy), row.actions) << row.name;
        EXPECT_EQ(policy.hold, row.holdAfter) << row.name;
    }
}

TEST(HardwareKeyboardPolicy, focusRoundTrips) {
    // A hardware keyboard takes the fresh overlay, and the person takes it over.
    Policy policy(true);
    // joined only asks for the focus. The hold turns automatic when became(true) confirms the
    // take.
    EXPECT_EQ(policy.joined(), takeAuto);
    EXPECT_EQ(policy.became(true), none);
    EXPECT_EQ(policy.hold, Hold::automatic);
    // Asking for an automatic hold to be shown makes it the person's. The toggle after it finds an
    // own hold with a free keyboard and gives it back.
    EXPECT_EQ(policy.shown(true), makeOwn);
    EXPECT_EQ(policy.toggled(), makeAuto);
    EXPECT_EQ(policy.hold, Hold::automatic);

    // The platform restoring focus resumes the lost hold; a fresh overlay decides anew.
    policy.hold = Hold::own;
    // Resigning moves the hold into lastHeld, and the unasked became takes it from there.
    policy.resigned();
    EXPECT_EQ(policy.lastHeld, Hold::own);
    policy.became(std::nullopt);
    EXPECT_EQ(policy.hold, Hold::own);
    policy.resigned();
    // Joining forgets the remembered own hold. Without this step the next unasked became would
    // resume own; with it the free keyboard gets an automatic hold.
    policy.joined();
    policy.became(std::nullopt);
    EXPECT_EQ(policy.hold, Hold::automatic);

    // A taker open before joining holds the take back until it closes.
    Policy late(true);
    late.takersChanged({Taker::settings});
    EXPECT_EQ(late.joined(), none);
    // Closing the last taker returns the very take that joined had to hold back.
    EXPECT_EQ(late.takersChanged({}), takeAuto);
}

TEST(HardwareKeyboardPolicy, namesAndDescriptions) {
    EXPECT_EQ(Policy::holdNamed("automatic"), Hold::automatic);
    // Names match exactly, capitals included, and an unknown name gives no value instead of a
    // default.
    EXPECT_EQ(Policy::holdNamed("Own"), std::nullopt);
    EXPECT_EQ(Policy::takerNamed("menus"), Taker::menus);
    EXPECT_EQ(Policy::takerNamed("keyboard"), std::nullopt);
    EXPECT_EQ(Action::take(true).description(), "take (hardware keyboard)");
    EXPECT_EQ(Action::take(false).description(), "take (the person's)");
    EXPECT_EQ(Action::makeOwn().description(), "make it the person's");
    EXPECT_EQ(Action::makeAutomatic().description(), "make it the hardware keyboard's");
    EXPECT_EQ(Action::letGo().description(), "let go");
}

} // namespace
} // namespace tovi
