// The app lock's rules on virtual time: what a launch reads, the grace period, the phases in the
// order the platform gives them, turning the lock off and on, and at most one authentication.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviAppLockController.h"
#include "session/PreferenceStore.h"

namespace tovi {
namespace {

// Records each evaluation; the test answers it, from wherever it likes.
struct FakeAuthentication final : OwnerAuthentication {
    // Empty means an evaluation is possible.
    std::optional<Unavailable> unavailable;
    // Answered replies stay in the list, so its size counts the attempts so far.
    std::vector<Reply> replies;
    int cancels = 0;
    std::optional<Unavailable> cannotEvaluate() override { return unavailable; }
    void evaluate(const std::string&, Reply reply) override { replies.push_back(std::move(reply)); }
    // Answers the latest request before returning, so the controller hears back from inside its
    // own call to cancel.
    void cancel() override {
        ++cancels;
        if (!replies.empty()) replies.back()({false, "cancelled"});
    }
};

// The scheduler, preferences and authentication outlive each controller, so a second `launch` is a
// restart over the same stored values. Time moves only when a test advances it.
struct AppLock : ::testing::Test {
    std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<FakeAuthentication> authentication = std::make_shared<FakeAuthentication>();

    std::unique_ptr<ToviAppLockController> launch() {
        return std::make_unique<ToviAppLockController>(ToviAppLockController::Seams{preferences, main, authentication});
    }
    // Replaces the whole map, so nothing an earlier launch stored carries over.
    std::unique_ptr<ToviAppLockController> launchEnabled(int grace) {
        preferences->values = {{ToviAppLockController::enabledKey, "true"}, {ToviAppLockController::graceKey, std::to_string(grace)}};
        return launch();
    }
    // Authenticates the launch lock away, so trips away start from an unlocked program.
    std::unique_ptr<ToviAppLockController> unlockedEnabled(int grace) {
        // A launch with the lock on starts locked, and opening it uses one reply. Tests that start
        // here count attempts from 1.
        auto lock = launchEnabled(grace);
        lock->unlockIfNeeded();
        answer({true, std::nullopt});
        EXPECT_FALSE(lock->isLocked());
        return lock;
    }
    // Replying only queues the result on the main scheduler; running the queue makes it count.
    // Returns early, with a failure, if nothing was asked.
    void answer(OwnerAuthentication::Result result) {
        ASSERT_FALSE(authentication->replies.empty());
        authentication->replies.back()(std::move(result));
        main->runPending();
    }
    // A full trip in the platform's order, with all the time passing in the background.
    void away(ToviAppLockController& lock, double seconds) {
        lock.handleScenePhase(ScenePhase::inactive);
        lock.handleScenePhase(ScenePhase::background);
        main->advance(Seconds(seconds));
        lock.handleScenePhase(ScenePhase::inactive);
        lock.handleScenePhase(ScenePhase::active);
    }
};

TEST_F(AppLock, ALaunchReadsTheStoredSwitchAndGraceWithoutWritingThem) {
    struct Case {
        std::map<std::string, std::string> stored;
        bool enabled;
        int grace;
    };
    // No stored grace gives 60, while one that is not a number gives 0. A negative value is kept
    // as it is.
    const std::vector<Case> cases{
        {{}, false, 60},
        {{{"VelnorTovi.appLockEnabled", "true"}}, true, 60},
        {{{"VelnorTovi.appLockEnabled", "false"}, {"VelnorTovi.appLockGraceSeconds", "300"}}, false, 300},
        {{{"VelnorTovi.appLockGraceSeconds", "0"}}, false, 0},
        {{{"VelnorTovi.appLockGraceSeconds", "-5"}}, false, -5},
        {{{"VelnorTovi.appLockGraceSeconds", "soon"}}, false, 0},
    };
    for (const auto& c : cases) {
        preferences->values = c.stored;
        const auto lock = launch();
        EXPECT_EQ(lock->enabled(), c.enabled);
        EXPECT_EQ(lock->graceSeconds(), c.grace);
        EXPECT_EQ(lock->isLocked(), c.enabled) << "a launch with the lock on starts locked";
        EXPECT_FALSE(lock->isPrivacyVeiled());
        EXPECT_TRUE(lock->lastError().isEmpty());
        // The defaults are not written back: an empty store is still empty after the launch.
        EXPECT_EQ(preferences->values, c.stored);
        EXPECT_TRUE(authentication->replies.empty()) << "the overlay asks, not the launch";
    }
}

TEST_F(AppLock, AReturnLocksOnceTheTimeAwayReachesTheGrace) {
    struct Case {
        int grace;
        double away;
        bool locks;
    };
    // The limit itself counts as reached: with a grace of 60, 59.999 s stays open and 60 s locks.
    // A grace of 0 or below locks on return even when no time has passed.
    for (const Case& c : std::vector<Case>{{60, 59, false}, {60, 59.999, false}, {60, 60, true}, {60, 3600, true},
                                           {0, 0, true}, {0, 0.01, true}, {-1, 0, true}}) {
        // Each round counts from zero: one reply for the launch unlock, and a second only if the
        // return locks.
        authentication->replies.clear();
        auto lock = unlockedEnabled(c.grace);
        away(*lock, c.away);
        EXPECT_EQ(lock->isLocked(), c.locks) << c.grace << " s grace, " << c.away << " s away";
        EXPECT_FALSE(lock->isPrivacyVeiled());
        // A return that locks asks at once.
        EXPECT_EQ(authentication->replies.size(), c.locks ? 2u : 1u);
    }
}

TEST_F(AppLock, TheVeilFollowsEachPhaseAndTheTimeCountsFromTheFirstDeparture) {
    auto lock = unlockedEnabled(60);
    // Straight to the background without an inactive phase also veils and starts the count.
    lock->handleScenePhase(ScenePhase::background);
    EXPECT_TRUE(lock->isPrivacyVeiled());
    main->advance(Seconds(40));
    lock->handleScenePhase(ScenePhase::inactive);
    EXPECT_TRUE(lock->isPrivacyVeiled());
    main->advance(Seconds(15));
    lock->handleScenePhase(ScenePhase::background); // a second departure does not restart the count
    main->advance(Seconds(5));
    // 40 + 15 + 5 s since the first departure reaches the grace of 60. Counted from the second
    // departure it would be 5 s, and the lock would stay open.
    lock->handleScenePhase(ScenePhase::active);
    EXPECT_FALSE(lock->isPrivacyVeiled());
    EXPECT_TRUE(lock->isLocked());

    // The departure is spent: a later return without going away again does not lock.
    answer({true, std::nullopt});
    lock->handleScenePhase(ScenePhase::inactive);
    // Ten times the grace, so time alone would lock; what is missing is a background phase.
    main->advance(Seconds(600));
    lock->handleScenePhase(ScenePhase::active);
    EXPECT_FALSE(lock->isLocked()) << "a trip to inactive alone never locks";
}

TEST_F(AppLock, WhileOffPhasesNeitherVeilNorLockAndTurningItOnLocksNothing) {
    auto lock = launch();
    // Far past the default grace of 60 s, so only the switch being off keeps this return from
    // locking.
    away(*lock, 1000);
    lock->handleScenePhase(ScenePhase::background);
    EXPECT_FALSE(lock->isPrivacyVeiled());
    lock->handleScenePhase(ScenePhase::active);
    EXPECT_FALSE(lock->isLocked());

    lock->setEnabled(true);
    EXPECT_EQ(preferences->values.at(ToviAppLockController::enabledKey), "true");
    EXPECT_FALSE(lock->isLocked());
    // An active phase is where a return is measured. If the trips above had left a departure
    // behind, this one would lock.
    lock->handleScenePhase(ScenePhase::active);
    EXPECT_FALSE(lock->isLocked()) << "no departure was counted while the lock was off";
    EXPECT_TRUE(authentication->replies.empty());

    // Locking at once; a stale error goes with it.
    lock->lockNow();
    EXPECT_TRUE(lock->isLocked());
    lock->setEnabled(false);
    lock->lockNow();
    EXPECT_FALSE(lock->isLocked()) << "lockNow does nothing while the lock is off";
}

TEST_F(AppLock, TurningTheLockOffRemovesTheLockTheVeilAndTheErrorAndWithdrawsThePrompt) {
    auto lock = launchEnabled(60);
    lock->unlockIfNeeded();
    answer({false, "wrong password"});
    EXPECT_EQ(lock->lastError(), "wrong password");
    // Adds the veil, so that the lock, the veil and an open prompt are all in place when the
    // switch goes off.
    lock->handleScenePhase(ScenePhase::inactive);
    lock->unlockIfNeeded(); // the overlay's button: a second attempt, left open
    ASSERT_EQ(authentication->replies.size(), 2u);
    EXPECT_TRUE(lock->lastError().isEmpty()) << "a new attempt clears the old error";

    // The fake answers "cancelled" during this call, but that answer is queued and has not run
    // yet.
    lock->setEnabled(false);
    EXPECT_FALSE(lock->isLocked());
    EXPECT_FALSE(lock->isPrivacyVeiled());
    EXPECT_TRUE(lock->lastError().isEmpty());
    EXPECT_EQ(authentication->cancels, 1);
    // Now the withdrawn answer arrives. It must not bring back an error that turning the lock off
    // has cleared.
    main->runPending();
    EXPECT_TRUE(lock->lastError().isEmpty()) << "the withdrawn prompt's answer comes after the lock is off";
    EXPECT_EQ(preferences->values.at(ToviAppLockController::enabledKey), "false");

    // The next lock may ask again.
    lock->setEnabled(true);
    lock->lockNow();
    lock->unlockIfNeeded();
    // A third request goes out, so the withdrawn one no longer counts as outstanding.
    EXPECT_EQ(authentication->replies.size(), 3u);
}

TEST_F(AppLock, OnlyOneAuthenticationIsOutAndItsAnswerLandsOnTheMainScheduler) {
    auto lock = launchEnabled(60);
    lock->unlockIfNeeded(); // the overlay coming into view
    lock->handleScenePhase(ScenePhase::active); // and the return, together
    lock->unlockIfNeeded(); // and a tap
    ASSERT_EQ(authentication->replies.size(), 1u);

    // Replies directly instead of through `answer`, which would also run the queue and hide the
    // moment between reply and unlock.
    authentication->replies.back()({true, std::nullopt});
    EXPECT_TRUE(lock->isLocked()) << "the answer waits for the main thread";
    main->runPending();
    EXPECT_FALSE(lock->isLocked());
    EXPECT_FALSE(lock->authenticating());
    lock->unlockIfNeeded();
    EXPECT_EQ(authentication->replies.size(), 1u) << "nothing to unlock";
}

TEST_F(AppLock, FailuresKeepTheLockAndSayWhyWhenTheyCan) {
    auto lock = launchEnabled(60);
    lock->unlockIfNeeded();
    answer({false, "wrong password"});
    EXPECT_TRUE(lock->isLocked());
    EXPECT_EQ(lock->lastError(), "wrong password");

    // This attempt clears "wrong password" before its own answer, which brings no text to replace
    // it.
    lock->unlockIfNeeded();
    answer({false, std::nullopt});
    EXPECT_TRUE(lock->isLocked());
    EXPECT_TRUE(lock->lastError().isEmpty()) << "cleared by the attempt, and a failure without an error adds none";

    // No way to ask: the platform's reason, or the fixed text; nothing is left outstanding.
    authentication->unavailable = OwnerAuthentication::Unavailable{"no account"};
    lock->unlockIfNeeded();
    EXPECT_EQ(lock->lastError(), "no account");
    // A refusal without a reason of its own leads to the controller's fixed text.
    authentication->unavailable = OwnerAuthentication::Unavailable{};
    lock->unlockIfNeeded();
    EXPECT_EQ(lock->lastError(), QString::fromUtf8(ToviAppLockController::noOwnerAuthentication));
    EXPECT_FALSE(lock->authenticating());
    // Still the two earlier attempts: when asking is impossible, no evaluation is started.
    EXPECT_EQ(authentication->replies.size(), 2u);
    // The two keys are those `launchEnabled` stored.
    EXPECT_EQ(preferences->values.size(), 2u) << "a failure writes nothing";
}

TEST_F(AppLock, AnAnswerForAControllerThatIsGoneIsDropped) {
    auto lock = launchEnabled(60);
    lock->unlockIfNeeded();
    // A copy of the callback, as a platform prompt might hold one longer than the controller
    // lives.
    auto reply = authentication->replies.back();
    lock.reset();
    // The reply and the queued work behind it both run after the controller is destroyed, so
    // neither may reach into it.
    reply({true, std::nullopt});
    EXPECT_NO_FATAL_FAILURE(main->runPending());
}

TEST_F(AppLock, EveryAssignmentIsStored) {
    auto lock = launch();
    // 0 and -1 are stored as given, not raised to a smallest value.
    for (int grace : {0, 300, -1, 60}) {
        lock->setGraceSeconds(grace);
        EXPECT_EQ(lock->graceSeconds(), grace);
        EXPECT_EQ(preferences->values.at(ToviAppLockController::graceKey), std::to_string(grace));
    }
    // Emptied so that finding the key below proves a write: the switch was already off, and `at`
    // throws if the key is absent.
    preferences->values.clear();
    lock->setEnabled(false);
    EXPECT_EQ(preferences->values.at(ToviAppLockController::enabledKey), "false") << "even an unchanged value";
}

} // namespace
} // namespace tovi
