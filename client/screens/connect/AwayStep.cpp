/*
 * Keeps the step only as text in the preference store: step parses it on each read, and setStep
 * clamps, stores and signals. Missing or malformed text, such as "2x", reads as 0.
 */
#include "screens/connect/AwayStep.h"

#include <QJSEngine>

#include <algorithm>
#include <charconv>
#include <string>

#include "session/PreferenceStore.h"

namespace tovi {

AwayStep::AwayStep(std::shared_ptr<PreferenceStore> preferences, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)) {}

AwayStep& AwayStep::shared() {
    static AwayStep* step = new AwayStep(PreferenceStore::file({}));
    return *step;
}

AwayStep* AwayStep::create(QQmlEngine*, QJSEngine*) {
    auto* step = &shared();
    // Without this the QML engine would own the object and could delete it while other users still
    // hold it.
    QJSEngine::setObjectOwnership(step, QJSEngine::CppOwnership);
    return step;
}

void AwayStep::use(std::shared_ptr<PreferenceStore> preferences) {
    preferences_ = std::move(preferences);
    emit changed();
}

int AwayStep::step() const {
    const auto stored = preferences_ ? preferences_->get(key) : std::nullopt;
    if (!stored) return 0;
    long long value = 0;
    const auto* end = stored->data() + stored->size();
    const auto [at, error] = std::from_chars(stored->data(), end, value);
    // from_chars leaves value untouched on overflow, so the sign picks the end: a huge negative
    // number gives 0, a huge positive one 3.
    if (error == std::errc::result_out_of_range) return stored->front() == '-' ? 0 : 3;
    if (error != std::errc() || at != end) return 0;
    return int(std::clamp<long long>(value, 0, 3));
}

void AwayStep::setStep(int step) {
    const int kept = std::clamp(step, 0, 3);
    if (preferences_) preferences_->set(key, std::to_string(kept));
    emit changed();
}

} // namespace tovi
