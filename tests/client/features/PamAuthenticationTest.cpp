// Device-owner authentication against the real PAM stack with a test account: the check's
// verdicts, and the password prompt's answers on the main scheduler (right, wrong, cancelled,
// withdrawn while the check runs).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "PamOwnerAuthentication.h"
#include "TestAccount.h"
#include "tovi/PamCheck.h"

namespace tovi {
namespace {

// Making an account is costly and needs root, so the tests of a suite share one. GoogleTest runs
// the suite functions for the derived Prompt suite as well, which makes its own account, and the
// pointer is cleared in between.
struct Pam : ::testing::Test {
    static inline testing::TestAccount* account = nullptr;
    static void SetUpTestSuite() { account = new testing::TestAccount; }
    static void TearDownTestSuite() {
        delete account;
        account = nullptr;
    }
    void SetUp() override {
        // Skipping in SetUp also keeps the test's body from running, so the tests can rely on the
        // account existing.
        if (!account->made) GTEST_SKIP() << "making a test account needs root";
    }
    // Without a user it takes the test account's. The service and folder always point at the
    // test's own PAM configuration, not the system's.
    PamCheck::Options options(std::string user = {}) const {
        return {testing::TestAccount::service, user.empty() ? account->name : user, account->pamFolder.string()};
    }
};

TEST_F(Pam, TheCheckAcceptsOnlyTheAccountsPasswordAndSaysWhenItCannotCheck) {
    struct Case {
        const char* what;
        PamCheck::Options options;
        std::string password;
        PamCheck::Outcome outcome;
    };
    auto noService = options();
    noService.service = "tovi-no-such-service";
    // Refused means that PAM judged the password and turned it down. Unavailable means that no
    // judgement was possible, even though the password given in those cases is the right one.
    const std::vector<Case> cases{
        {"right password", options(), account->password, PamCheck::Outcome::accepted},
        {"wrong password", options(), account->password + "x", PamCheck::Outcome::refused},
        {"empty password", options(), "", PamCheck::Outcome::refused},
        {"unknown user", options("tovi-nobody-here"), account->password, PamCheck::Outcome::unavailable},
        {"no service file", noService, account->password, PamCheck::Outcome::unavailable},
    };
    for (const auto& c : cases) {
        const SecretText password(c.password);
        const auto verdict = PamCheck::verify(c.options, password);
        EXPECT_EQ(verdict.outcome, c.outcome) << c.what << ": " << verdict.code << " " << verdict.detail;
        // The detail may end up in messages, so it must not contain the password. The wrong
        // password is the right one plus a letter, so this search would find that too.
        EXPECT_EQ(verdict.detail.find(account->password), std::string::npos);
    }
}

// The app's own service name has no file of its own: PAM falls back to the system's "other" stack.
TEST_F(Pam, TheAppsServiceUsesTheSystemsStack) {
    if (std::filesystem::exists("/etc/pam.d/velnor-tovi-remote") || !std::filesystem::exists("/etc/pam.d/other"))
        GTEST_SKIP() << "the system has no fallback stack to check";
    // The empty last field names no configuration folder, unlike options(), so the system's own
    // one is used.
    const PamCheck::Options app{PamCheck::Options{}.service, account->name, {}};
    const auto verdict = PamCheck::verify(app, SecretText(account->password));
    EXPECT_EQ(verdict.outcome, PamCheck::Outcome::accepted) << verdict.code << " " << verdict.detail;
}

struct Prompt : Pam {
    std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>();
    std::unique_ptr<PamOwnerAuthentication> auth;
    std::vector<OwnerAuthentication::Result> answers;

    void SetUp() override {
        Pam::SetUp();
        // A skip inside the base SetUp only returns from that function. Without this check the
        // setup would go on with an account that was not made.
        if (IsSkipped()) return;
        auth = std::make_unique<PamOwnerAuthentication>(main, options());
        ASSERT_FALSE(auth->cannotEvaluate());
    }
    void ask() {
        auth->evaluate("reason", [this](OwnerAuthentication::Result result) { answers.push_back(std::move(result)); });
        EXPECT_TRUE(auth->asking());
        EXPECT_EQ(auth->reason(), "reason");
    }
    // The check runs on its own thread and answers through the main scheduler.
    bool answered(std::size_t count, int tries = 500) {
        // The check runs in real time, so virtual time cannot hurry it. Each round sleeps 10 ms
        // and then runs what was posted to the main scheduler, for up to 500 × 10 ms = 5 seconds
        // by default, and stops early once enough answers are in.
        for (int i = 0; i < tries && answers.size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            main->runPending();
        }
        // An exact match, so a surplus answer fails as well as a missing one.
        return answers.size() == count;
    }
};

TEST_F(Prompt, TheRightPasswordSucceedsAndAWrongOneFailsWithItsText) {
    ask();
    auth->submit(QString::fromStdString(account->password + "x"));
    // Submitting closes the prompt at once, while the answer waits for the check: asking and
    // checking are separate states.
    EXPECT_FALSE(auth->asking());
    EXPECT_TRUE(auth->checking());
    ASSERT_TRUE(answered(1));
    EXPECT_FALSE(answers[0].success);
    EXPECT_EQ(answers[0].error, PamOwnerAuthentication::refusedText);
    EXPECT_FALSE(auth->checking());

    ask();
    auth->submit(QString::fromStdString(account->password));
    ASSERT_TRUE(answered(2));
    EXPECT_TRUE(answers[1].success);
    EXPECT_FALSE(answers[1].error);

    auth->submit(QString::fromStdString(account->password)); // nobody asked
    main->runPending();
    EXPECT_FALSE(auth->checking());
}

TEST_F(Prompt, CancellingAnswersOnceAndALateCheckIsDropped) {
    ask();
    // Dismissing answers within the call, so no scheduler run is needed before the count is
    // checked.
    auth->dismiss();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].error, PamOwnerAuthentication::cancelledText);
    EXPECT_FALSE(auth->asking());

    // Withdrawn while the check runs: one answer now, none when the check ends.
    ask();
    auth->submit(QString::fromStdString(account->password));
    // The check's thread may still be running, but the caller gets its failure now.
    auth->cancel();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].success);
    // Waits up to 100 × 10 ms = 1 second for a third answer that must not come. The check's late
    // result is dropped, though this password would have been accepted.
    EXPECT_FALSE(answered(3, 100));

    auth->cancel(); // nothing outstanding
    EXPECT_EQ(answers.size(), 2u);
}

} // namespace
} // namespace tovi
