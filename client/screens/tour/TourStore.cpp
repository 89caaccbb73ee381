/*
 * Loads the tour memory once at construction and afterwards serves it from memory_, which save
 * replaces together with the stored values.
 */
#include "screens/tour/TourStore.h"

#include <QString>
#include <QStringList>

namespace tovi {
namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ",") + name;
    return out;
}

} // namespace

TourStore::TourStore(std::shared_ptr<PreferenceStore> preferences) : preferences_(std::move(preferences)) {
    // A null store is replaced so that the reads here and the writes in save need no check.
    if (!preferences_) preferences_ = std::make_shared<MemoryPreferences>();
    std::vector<std::string> names;
    // Also reads a list the settings file wrote as "a, b".
    for (const auto& name : QString::fromStdString(preferences_->get(seenKey).value_or("")).split(',', Qt::SkipEmptyParts))
        names.push_back(name.trimmed().toStdString());
    const auto skipped = QString::fromStdString(preferences_->get(skippedKey).value_or("")).trimmed().toLower();
    memory_ = TourMemory(names, skipped == "true" || skipped == "1");
}

void TourStore::save(const TourMemory& memory) {
    // The copy is updated first, so memory() agrees with what is written next.
    memory_ = memory;
    preferences_->set(seenKey, joined(memory_.names()));
    preferences_->set(skippedKey, memory_.skipped ? "true" : "false");
}

void TourStore::markFinished(PreferenceStore& preferences) {
    TourMemory all;
    for (const auto topic : allTopics) all.seen.insert(topic);
    preferences.set(seenKey, joined(all.names()));
    // Written as well, so that an earlier skip does not remain. A TourStore already built keeps
    // its old memory_.
    preferences.set(skippedKey, "false");
}

} // namespace tovi
