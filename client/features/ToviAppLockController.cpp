/*
 * Turns scene phases and the owner's answers into the lock, veil and error text that the views
 * show. Going to the background starts a clock; a return after the grace period locks and asks for
 * authentication. The answer is posted to the main scheduler and ends in finish(), which unlocks
 * or keeps the error. authenticating_ stays set for that whole trip, so one prompt runs at a time.
 * The switch and grace period are read once from the preferences and written back at each set.
 */
#include "ToviAppLockController.h"

#include <QJSEngine>

#include <charconv>

#include "PamOwnerAuthentication.h"
#include "qtsupport/QtMainScheduler.h"
#include "session/PreferenceStore.h"

namespace tovi {

namespace {

std::function<ToviAppLockController::Seams()>& sharedSeams() {
    static std::function<ToviAppLockController::Seams()> make;
    return make;
}

// A stored value that is not a whole number reads as 0, the strictest grace.
int storedInteger(const std::string& text) {
    int value = 0;
    // from_chars stops at the first character it cannot use, so the end must be reached too: "60"
    // gives 60, while "60s", "+60" and an overflowing number give 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

} // namespace

ToviAppLockController::ToviAppLockController(Seams seams, QObject* parent)
    : QObject(parent), seams_(std::move(seams)), alive_(std::make_shared<Alive>(Alive{this})) {
    // Read without writing back.
    enabled_ = seams_.preferences->get(enabledKey) == std::optional<std::string>("true");
    if (const auto grace = seams_.preferences->get(graceKey)) graceSeconds_ = storedInteger(*grace);
    // A launch with the lock on always starts locked.
    isLocked_ = enabled_;
}

ToviAppLockController::~ToviAppLockController() {
    // Cleared first, so an answer brought on by cancel(), or one already posted, finds no
    // controller to touch.
    alive_->self = nullptr;
    if (authenticating_) seams_.authentication->cancel();
}

ToviAppLockController& ToviAppLockController::shared() {
    static ToviAppLockController* controller = [] {
        auto& make = sharedSeams();
        // Lives as long as the process; every window's engine sees the same one.
        return new ToviAppLockController(make ? make() : desktop({}));
    }();
    return *controller;
}

ToviAppLockController::Seams ToviAppLockController::desktop(const std::string& settingsFile) {
    auto main = std::make_shared<QtMainScheduler>();
    return {PreferenceStore::file(settingsFile), main, std::make_shared<PamOwnerAuthentication>(main, PamCheck::Options{})};
}

// Takes effect only before the first shared() call, which builds the controller once.
void ToviAppLockController::prepareShared(std::function<Seams()> make) { sharedSeams() = std::move(make); }

ToviAppLockController* ToviAppLockController::create(QQmlEngine*, QJSEngine*) {
    auto* controller = &shared();
    // The QML engine would otherwise own the singleton and delete it with itself, while shared()
    // goes on handing it out.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

QObject* ToviAppLockController::prompt() const { return seams_.authentication->prompt(); }

void ToviAppLockController::setEnabled(bool enabled) {
    seams_.preferences->set(enabledKey, enabled ? "true" : "false");
    const bool was = enabled_;
    enabled_ = enabled;
    if (!enabled) {
        isLocked_ = false;
        isPrivacyVeiled_ = false;
        lastError_.clear();
        // A prompt left open would keep the next lock from asking.
        if (authenticating_) seams_.authentication->cancel();
    }
    // Turning off emits even if it was off already, since the lock, veil or error may have been
    // cleared. Turning on does not lock at once.
    if (was != enabled || !enabled) emit changed();
}

void ToviAppLockController::setGraceSeconds(int seconds) {
    seams_.preferences->set(graceKey, std::to_string(seconds));
    if (graceSeconds_ == seconds) return;
    graceSeconds_ = seconds;
    emit changed();
}

void ToviAppLockController::handleScenePhase(ScenePhase phase) {
    const bool wasVeiled = isPrivacyVeiled_;
    const bool wasLocked = isLocked_;
    if (!enabled_) {
        isPrivacyVeiled_ = false;
    } else {
        switch (phase) {
        case ScenePhase::background:
            isPrivacyVeiled_ = true;
            if (!backgroundedAt_) backgroundedAt_ = seams_.main->now(); // the first departure counts
            break;
        case ScenePhase::inactive:
            isPrivacyVeiled_ = true;
            break;
        case ScenePhase::active:
            isPrivacyVeiled_ = false;
            if (backgroundedAt_) {
                // With a grace of 60, leaving at 100 s and returning at 165 s gives 65 and locks;
                // returning at 150 s gives 50 and does not. Being merely inactive sets no
                // departure time.
                const Seconds away = seams_.main->now() - *backgroundedAt_;
                backgroundedAt_.reset();
                if (away.count() >= static_cast<double>(graceSeconds_)) isLocked_ = true;
            }
            break;
        }
    }
    if (wasVeiled != isPrivacyVeiled_ || wasLocked != isLocked_) emit changed();
    // Also asks when the lock is older than this return, as after launch or a failed attempt.
    if (enabled_ && phase == ScenePhase::active && isLocked_) unlockIfNeeded();
}

void ToviAppLockController::unlockIfNeeded() {
    // At most one authentication outstanding, however many triggers arrive.
    if (!enabled_ || !isLocked_ || authenticating_) return;
    // Set before setLastError(), whose signal can lead a handler straight back into this method.
    authenticating_ = true;
    setLastError({});
    if (const auto unavailable = seams_.authentication->cannotEvaluate()) {
        authenticating_ = false;
        setLastError(QString::fromStdString(unavailable->description.value_or(noOwnerAuthentication)));
        return;
    }
    // The answer may come on another thread, so the callback holds its own copies and reads no
    // member until it runs on the main scheduler.
    std::weak_ptr<Alive> alive = alive_;
    auto main = seams_.main;
    seams_.authentication->evaluate(reason, [alive, main](OwnerAuthentication::Result result) {
        main->post([alive, result = std::move(result)] {
            if (const auto held = alive.lock(); held && held->self) held->self->finish(result);
        });
    });
}

void ToviAppLockController::finish(const OwnerAuthentication::Result& result) {
    // Cleared before the enabled check: a prompt cancelled by turning the lock off would otherwise
    // bar later ones.
    authenticating_ = false;
    // An answer that arrives after the lock was turned off changes nothing else.
    if (!enabled_) return;
    if (result.success) {
        const bool changes = isLocked_ || !lastError_.isEmpty();
        isLocked_ = false;
        lastError_.clear();
        if (changes) emit changed();
    } else if (result.error) {
        setLastError(QString::fromStdString(*result.error));
    }
}

void ToviAppLockController::lockNow() {
    if (!enabled_) return;
    const bool changes = !isLocked_ || !lastError_.isEmpty();
    isLocked_ = true;
    lastError_.clear();
    if (changes) emit changed();
}

void ToviAppLockController::setLastError(const QString& text) {
    if (lastError_ == text) return;
    lastError_ = text;
    emit changed();
}

} // namespace tovi
