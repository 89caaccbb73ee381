/*
 * Checks which HID usage events a key press turns into: the chords KeyChord builds, the hardware
 * presses ForwardedKeys sends raw instead of leaving them to text, and the tables that map Linux
 * scan codes and characters to usages. Expected event lists come from keys() in KeyTest.h and are
 * compared whole, so the order and the modifier mask of each event both matter. ForwardedKeys
 * keeps state between calls: began adds to down, and ended and releaseAll work from it, so the
 * steps within one of its tests depend on those before.
 */
#include "input/ForwardedKeys.h"
#include "input/HIDKey.h"
#include "input/KeyChord.h"
#include "input/LinuxKeyCodes.h"

#include <gtest/gtest.h>

#include "KeyTest.h"

namespace tovi {
namespace {

// The mask on each event is the state after that event: a modifier's down already includes its own
// flag and its up no longer does. Modifiers go down by rising usage (224 control, 225 shift, 226
// option, 227 command) whatever order the mask was written in, so cm | sh still presses 225 before
// 227.
TEST(KeyChord, pressesModifiersInFixedOrderAndReleasesInReverse) {
    struct Case {
        std::uint16_t usage;
        std::uint64_t mask;
        std::vector<InputEvent> expected;
    };
    const Case cases[] = {
        {4, 0, keys({{4, D, 0}, {4, U, 0}})},
        {44, cm | sh, keys({{225, D, sh}, {227, D, sh | cm}, {44, D, sh | cm}, {44, U, sh | cm}, {227, U, sh}, {225, U, 0}})},
        {6, ct | cm, keys({{224, D, ct}, {227, D, ct | cm}, {6, D, ct | cm}, {6, U, ct | cm}, {227, U, ct}, {224, U, 0}})},
        {40, ct | sh | op | cm,
         keys({{224, D, ct}, {225, D, ct | sh}, {226, D, ct | sh | op}, {227, D, ct | sh | op | cm},
               {40, D, ct | sh | op | cm}, {40, U, ct | sh | op | cm}, {227, U, ct | sh | op}, {226, U, ct | sh},
               {225, U, ct}, {224, U, 0}})},
        // Caps lock rides along on every event and never becomes a key of its own.
        {4, KeyModifierBits::capsLock, keys({{4, D, 0x10000}, {4, U, 0x10000}})},
        {4, KeyModifierBits::capsLock | cm,
         keys({{227, D, cm}, {4, D, 0x10000 | cm}, {4, U, 0x10000 | cm}, {227, U, 0x10000}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyChord::press(c.usage, KeyModifiers{c.mask}), c.expected) << "usage " << c.usage;
    }
    // Spotlight is the command and space chord, with the same nesting as press: 227 stays down
    // around the whole of 44.
    EXPECT_EQ(KeyChord::spotlight(), keys({{227, D, cm}, {44, D, cm}, {44, U, cm}, {227, U, 0}}));
    EXPECT_TRUE(KeyChord::modifiersUp(KeyModifiers{}).empty());
}

TEST(ForwardedKeys, decidesWhichHardwarePressesGoRaw) {
    ForwardedKeys keys;
    EXPECT_EQ(keys.began(4, 0), std::nullopt); // plain A is text
    EXPECT_TRUE(keys.down.empty());
    EXPECT_EQ(keys.began(225, sh), std::nullopt); // shift alone sends nothing
    EXPECT_EQ(keys.began(4, sh), std::nullopt);   // shift+A is text too
    // Command turns the same A into a raw key. Only now does it enter down, since presses left to
    // text must not be released later as keys.
    EXPECT_EQ(keys.began(4, cm), keyEvent(4, true, cm));
    EXPECT_EQ(keys.down, std::vector<std::uint16_t>{4});

    ForwardedKeys control;
    EXPECT_EQ(control.began(224, 0), keyEvent(224, true, ct)); // a modifier's own down carries its flag
    EXPECT_EQ(control.began(224, ct), keyEvent(224, true, ct)); // auto-repeat: an event, one entry
    EXPECT_EQ(control.down, std::vector<std::uint16_t>{224});
    EXPECT_EQ(control.ended(81), std::nullopt); // never went down

    for (auto usage : ForwardedKeys::keyUsages) EXPECT_TRUE(ForwardedKeys::goesAsKey(usage, 0)) << usage;
    // Shift alone never makes these raw: both shift keys, caps lock, tab, return, backspace, space
    // and the digit 1 stay with the text path.
    for (std::uint16_t usage : {225, 229, 57, 43, 40, 42, 44, 30}) EXPECT_FALSE(ForwardedKeys::goesAsKey(usage, sh)) << usage;
    // One of control, option or command is enough to turn space into a raw key.
    for (std::uint64_t mask : {ct, op, cm}) EXPECT_TRUE(ForwardedKeys::goesAsKey(44, mask));
}

TEST(ForwardedKeys, hardwareControlCAndReleaseAll) {
    // This local hides the keys() helper, which is why the expectations below spell out
    // tovi::keys.
    ForwardedKeys keys;
    std::vector<InputEvent> sent;
    // A press that sends nothing returns nullopt and is skipped, so it would show up as a missing
    // entry in the comparison.
    const auto add = [&](std::optional<InputEvent> event) {
        if (event) sent.push_back(*event);
    };
    add(keys.began(224, ct));
    add(keys.began(6, ct));
    add(keys.ended(6));
    add(keys.ended(224));
    // ended is given no mask, so the flags on an up come from the object's own state: 6 goes up
    // with ct because 224 is still down, and 224 goes up with 0.
    EXPECT_EQ(sent, tovi::keys({{224, D, ct}, {6, D, ct}, {6, U, ct}, {224, U, 0}}));

    // Right-hand modifiers count as their left-hand flags.
    add(keys.began(231, 0));
    EXPECT_EQ(sent.back(), keyEvent(231, true, cm));

    ForwardedKeys held;
    held.began(224, ct);
    held.began(227, ct | cm);
    held.began(62, ct | cm);
    held.swallowed.insert(41);
    held.commandedAt[41] = 1.5;
    // Keys are released in the reverse order of their presses, and each modifier drops its flag as
    // it goes: 62 still carries ct | cm, 227 leaves ct, 224 leaves 0. The swallowed 41 was never
    // in down, so it is cleared without an event.
    EXPECT_EQ(held.releaseAll(), tovi::keys({{62, U, ct | cm}, {227, U, ct}, {224, U, 0}}));
    EXPECT_TRUE(held.down.empty());
    EXPECT_TRUE(held.swallowed.empty());
    EXPECT_EQ(held.commandedAt.size(), 1u); // kept
    EXPECT_TRUE(held.releaseAll().empty());
}

TEST(ForwardedKeys, commandedKeysGoDownAndUpOnce) {
    ForwardedKeys keys;
    // A commanded key is a complete tap, so down stays empty and only the time is noted. The up
    // carries 0 and does not repeat the sh passed in.
    EXPECT_EQ(keys.commanded(41, sh, 10.0), tovi::keys({{41, D, sh}, {41, U, 0}}));
    EXPECT_TRUE(keys.down.empty());
    EXPECT_EQ(keys.commandedAt.at(41), 10.0);

    keys.began(79, 0);
    // 79 is already down from the hardware press. A second down and up would release it while it
    // is still held, so nothing is sent and no time is noted.
    EXPECT_TRUE(keys.commanded(79, 0, 11.0).empty()); // already held
    EXPECT_FALSE(keys.commandedAt.contains(79));
    EXPECT_TRUE(keys.commanded(4, 0, 12.0).empty()); // would be text
    EXPECT_FALSE(keys.commandedAt.contains(4));
}

TEST(LinuxKeyCodes, mapsEveryNamedKeyFromNativeScanCodes) {
    // (evdev code, usage) for the keys the input rules name, read as Qt reports them (evdev + 8).
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {106, 79}, {105, 80}, {108, 81}, {103, 82},                                 // arrows
        {1, 41},   {111, 76}, {102, 74}, {107, 77}, {104, 75}, {109, 78},            // esc, delete, navigation
        {59, 58},  {68, 67},  {87, 68},  {88, 69},                                   // F1, F10, F11, F12
        {29, 224}, {42, 225}, {56, 226}, {125, 227},                                 // left modifiers
        {97, 228}, {54, 229}, {100, 230}, {126, 231},                                // right modifiers
        {58, 57},  {15, 43},  {28, 40},  {14, 42},  {57, 44},                        // caps, tab, return, backspace, space
        {30, 4},   {46, 6},   {44, 29},  {2, 30},   {11, 39},  {12, 45}, {53, 56},  // A, C, Z, 1, 0, minus, slash
        {96, 88},  {82, 98},  {86, 100}, {183, 104}, {194, 115},                     // keypad, ISO key, F13, F24
    };
    for (const auto& [evdev, usage] : cases) {
        EXPECT_EQ(LinuxKeyCodes::hidUsage(evdev), usage) << "evdev " << evdev;
        // Both entry points must agree: evdev 106 and native 114 are the same arrow, usage 79.
        EXPECT_EQ(LinuxKeyCodes::hidUsageForNativeScanCode(evdev + 8), usage) << "native " << evdev + 8;
    }
    EXPECT_EQ(LinuxKeyCodes::hidUsage(0), std::nullopt);
    EXPECT_EQ(LinuxKeyCodes::hidUsage(84), std::nullopt);
    EXPECT_EQ(LinuxKeyCodes::hidUsage(100000), std::nullopt);
    // Native 7 lies below the offset of 8, where an unsigned 7 - 8 would wrap to a huge code. It
    // has to be refused, not looked up.
    EXPECT_EQ(LinuxKeyCodes::hidUsageForNativeScanCode(7), std::nullopt);
    // The reverse check: a usage added to keyUsages without a scan code below 256 that produces it
    // fails here and is named in the message.
    for (auto usage : ForwardedKeys::keyUsages) {
        bool found = false;
        for (std::uint32_t code = 0; code < 256 && !found; ++code) found = LinuxKeyCodes::hidUsage(code) == usage;
        EXPECT_TRUE(found) << "no key sends usage " << usage;
    }
}

// Letters ignore case, so "A" and "a" both give 4, but symbols that need shift on a US keyboard,
// such as "!" or "?", give nothing. "\r\n" counts as one return, while any other longer text, like
// "ab", has no usage.
TEST(HIDKey, usOnlyCharacters) {
    const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
        {"a", 4}, {"A", 4}, {"c", 6}, {"z", 29}, {"1", 30}, {"0", 39}, {"!", std::nullopt}, {")", std::nullopt}, {"-", 45}, {"_", std::nullopt},
        {"/", 56}, {"?", std::nullopt}, {"`", 53}, {"~", std::nullopt}, {" ", 44}, {"\t", 43}, {"\n", 40}, {"\r", 40}, {"\r\n", 40},
        {"\b", 42}, {"'", 52}, {";", 51}, {"=", 46}, {"[", 47}, {"\\", 49}, {"]", 48}, {",", 54},
        {".", 55}, {"é", std::nullopt}, {"😀", std::nullopt}, {"你", std::nullopt}, {"ab", std::nullopt}, {"", std::nullopt},
        {"\x7f", std::nullopt},
    };
    for (const auto& [text, usage] : cases) EXPECT_EQ(HIDKey::usage(text), usage) << text;
}

} // namespace
} // namespace tovi
