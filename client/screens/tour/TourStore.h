#pragma once

// The tour's memory across launches, in the program's settings: "VelnorTovi.tourSeen" (the seen
// topics' names in topic order, comma-separated) and "VelnorTovi.tourSkipped" ("true"/"false").
// Every save writes both keys. Main thread only.

#include <memory>

#include "screens/tour/TourPolicy.h"
#include "session/PreferenceStore.h"

namespace tovi {

class TourStore {
public:
    static constexpr char seenKey[] = "VelnorTovi.tourSeen";
    static constexpr char skippedKey[] = "VelnorTovi.tourSkipped";

    explicit TourStore(std::shared_ptr<PreferenceStore> preferences);
    const TourMemory& memory() const { return memory_; }
    void save(const TourMemory& memory);

    // What a finished tour leaves behind: every topic seen.
    static void markFinished(PreferenceStore& preferences);

private:
    std::shared_ptr<PreferenceStore> preferences_;
    TourMemory memory_;
};

} // namespace tovi
