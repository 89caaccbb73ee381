// The pairing texts, the refusal rules, the busy retry's clamp and the typed-code check.
#include <gtest/gtest.h>

#include "connect/PairingProblem.h"
#include "connect/PairingRules.h"

namespace tovi {
namespace {

using Kind = PairingProblem::Kind;

// Sets the fields by hand, so a test can leave out the reason or the count of tries, as an answer
// on the wire may do.
PairResult refused(std::optional<std::string> reason, std::optional<std::int64_t> tries = std::nullopt,
                   std::optional<std::string> message = std::nullopt) {
    PairResult result;
    result.reason = std::move(reason);
    result.triesLeft = tries;
    result.message = std::move(message);
    return result;
}

TEST(PairingProblemTest, TextsAreTheExactSentences) {
    const struct {
        PairingProblem problem;
        std::string text;
    } cases[] = {
        {PairingProblem::wrongCode(1), "That code didn\u2019t work. Check the code on your Mac. 1\u00A0try left."},
        {PairingProblem::wrongCode(0), "That code didn\u2019t work. Check the code on your Mac. 0\u00A0tries left."},
        {PairingProblem::wrongCode(3), "That code didn\u2019t work. Check the code on your Mac. 3\u00A0tries left."},
        {PairingProblem::of(Kind::notPairing, "Studio"),
         "Studio isn\u2019t pairing right now. On your Mac, choose Pair iPhone or iPad\u2026 first."},
        {PairingProblem::of(Kind::homeClosed, "Studio"),
         "That code no longer works. On the Mac, choose Pair iPhone or iPad\u2026 in the Velnor Tovi menu, then tap "
         "Studio again."},
        {PairingProblem::of(Kind::homeStopped, "Studio"),
         "Studio stopped pairing after too many wrong codes. On the Mac, choose Pair iPhone or iPad\u2026 in the Velnor "
         "Tovi menu, then tap Studio again."},
        {PairingProblem::of(Kind::proofFailed, "10.0.0.2"),
         "Pairing didn\u2019t finish: the Mac at 10.0.0.2 couldn\u2019t show it knows the code. Pair from the same "
         "network as your Mac, or scan the code instead."},
        {PairingProblem::of(Kind::nothingAnswered, "8.8.8.8"),
         "Nothing answered at 8.8.8.8. Check the address, and that Velnor Tovi is open on your Mac."},
        {PairingProblem::of(Kind::noKey, "locked"), "This computer couldn\u2019t make its key (locked)."},
        {PairingProblem::of(Kind::noAnswerOverStream, "Studio"), "Studio didn\u2019t answer. Try again."},
        {PairingProblem::of(Kind::macSaid, "Ask IT first."), "Ask IT first."},
        {PairingProblem::of(Kind::address),
         "That doesn\u2019t look like an address. Try 100.101.102.103 or my-mac.example.com."},
        {PairingProblem::of(Kind::zone), "Remove the part after %: it only works on this network."},
        {PairingProblem::of(Kind::codeLength), "A code has 12 digits."},
        {PairingProblem::of(Kind::codeTypo), "That code has a typo. Check it against your Mac."},
        {PairingProblem::of(Kind::expired), "This code expired. Choose Pair iPhone or iPad\u2026 on your Mac for a new one."},
        {PairingProblem::of(Kind::notALink), "That\u2019s not a Velnor Tovi code."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.problem.message(), c.text);
}

TEST(PairingProblemTest, RefusalsAwayAtHomeAndOverTheStream) {
    // Gives one answer and the problem it means away and at home. Wrong codes and the Mac's own
    // message read the same in both; expired, stopped and busy differ, because at home the person
    // is told to tap the row again. A "code" without a count is taken as 0 tries left, and a
    // missing or unknown reason without a message is treated like busy.
    const struct {
        PairResult result;
        PairingProblem away, home;
    } cases[] = {
        {refused("code", 2), PairingProblem::wrongCode(2), PairingProblem::wrongCode(2)},
        {refused("code", 0), PairingProblem::wrongCode(0), PairingProblem::wrongCode(0)},
        {refused("code"), PairingProblem::wrongCode(0), PairingProblem::wrongCode(0)},
        {refused("expired"), PairingProblem::of(Kind::expired), PairingProblem::of(Kind::homeExpired, "M")},
        {refused("stopped"), PairingProblem::of(Kind::stopped, "M"), PairingProblem::of(Kind::homeStopped, "M")},
        {refused("busy"), PairingProblem::of(Kind::notPairing, "M"), PairingProblem::of(Kind::homeClosed, "M")},
        {refused(std::nullopt), PairingProblem::of(Kind::notPairing, "M"), PairingProblem::of(Kind::homeClosed, "M")},
        {refused("policy"), PairingProblem::of(Kind::notPairing, "M"), PairingProblem::of(Kind::homeClosed, "M")},
        {refused("policy", std::nullopt, "Ask IT first."), PairingProblem::of(Kind::macSaid, "Ask IT first."),
         PairingProblem::of(Kind::macSaid, "Ask IT first.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PairingRules::problem(c.result, "M"), c.away);
        // The last argument says whether the ask ran over a stream. With false the home wording
        // applies.
        EXPECT_EQ(PairingRules::homeProblem(c.result, "M", false), c.home);
        EXPECT_EQ(PairingRules::homeProblem(c.result, "M", true), c.away); // over a stream: the away rule
    }
}

TEST(PairingProblemTest, BusyIsRetriedOnceWithItsWaitHeldToBounds) {
    // A missing wait becomes 1 second, and a given one is held between 0.2 and 10: 60 becomes 10,
    // 0 and 0.1 become 0.2, while 3 and 10 pass unchanged.
    const struct {
        std::optional<double> retryAfter;
        double wait;
    } cases[] = {{std::nullopt, 1}, {60, 10}, {0, 0.2}, {3, 3}, {0.1, 0.2}, {10, 10}};
    for (const auto& c : cases) {
        auto result = refused("busy");
        result.retryAfter = c.retryAfter;
        const auto wait = PairingRules::busyRetry(result, false);
        ASSERT_TRUE(wait.has_value());
        EXPECT_DOUBLE_EQ(wait->count(), c.wait);
        // The second argument says that a repetition has already been made. Then even a busy
        // answer gives no wait, which keeps a Mac that stays busy from being asked without end.
        EXPECT_FALSE(PairingRules::busyRetry(result, true)) << "only once";
    }
    // Other reasons are not repeated, even with tries left: the same wrong code would be refused
    // again.
    EXPECT_FALSE(PairingRules::busyRetry(refused("code", 3), false));
}

TEST(PairingProblemTest, TypedCodes) {
    // Each row sets either digits or problem, and the loop chooses its branch by which one is
    // there. Spaces, hyphens and no-break spaces are dropped before counting, so the 14 characters
    // of "5720 4918 3320" make 12 digits. The typo rows have the right length and fail on the
    // digits themselves: 320 at the end became 321 in one and 302 in the other.
    const struct {
        std::string typed;
        std::optional<std::string> digits;
        std::optional<Kind> problem;
    } cases[] = {
        {"572049183320", "572049183320", std::nullopt},
        {"5720 4918 3320", "572049183320", std::nullopt},
        {"5720-4918-3320", "572049183320", std::nullopt},
        {" 5720\u00A04918-3320 ", "572049183320", std::nullopt},
        {"572049183321", std::nullopt, Kind::codeTypo},  // one wrong digit
        {"572049183302", std::nullopt, Kind::codeTypo},  // two neighbours swapped
        {"57204918332", std::nullopt, Kind::codeLength}, // eleven digits
        {"5720491833205", std::nullopt, Kind::codeLength},
        {"", std::nullopt, Kind::codeLength},
    };
    for (const auto& c : cases) {
        // Returns either the cleaned digits or a problem, never both, so the test asks which one
        // is held before it reads it.
        const auto checked = PairingCode::check(c.typed);
        if (c.digits) {
            ASSERT_TRUE(std::holds_alternative<std::string>(checked)) << c.typed;
            EXPECT_EQ(std::get<std::string>(checked), *c.digits);
        } else {
            ASSERT_TRUE(std::holds_alternative<PairingCode::Problem>(checked)) << c.typed;
            // codeProblem turns the check's own result into the kind that carries the sentence for
            // the person, so this covers the check and the translation together.
            EXPECT_EQ(PairingRules::codeProblem(std::get<PairingCode::Problem>(checked)).kind, *c.problem) << c.typed;
        }
    }
}

} // namespace
} // namespace tovi
