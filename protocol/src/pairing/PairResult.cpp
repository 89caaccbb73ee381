/*
 * Gives the sender's own wording for a failed pairing, cleaned and limited in length, only when
 * its reason is missing or not among knownReasons.
 */
#include "tovi/pairing/PairResult.h"

#include <algorithm>

#include "tovi/session/SafeText.h"

namespace tovi {

std::optional<std::string> PairResult::unknownReasonMessage() const {
    if (ok) return std::nullopt;
    if (reason && std::find(knownReasons.begin(), knownReasons.end(), *reason) != knownReasons.end()) return std::nullopt;
    std::string cleaned = SafeText::label(message.value_or(""), messageLimit);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

} // namespace tovi
