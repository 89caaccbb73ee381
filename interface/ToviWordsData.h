#pragma once

// The fixed data of the display-text translation, compiled in.

#include <array>

namespace tovi::ToviWordsData {

struct Pair {
    const char* english; // an exact text, or an anchored ICU pattern
    const char* chinese; // the text, or a template with $1, $2, ...
};

const std::array<Pair, 254>& exactPairs();
const std::array<Pair, 129>& rulePairs();
// Status lines of the connecting code that the list above lacks; tried after it.
const std::array<Pair, 4>& statusRulePairs();
// Counts the screens compose ("3 windows"); tried last.
const std::array<Pair, 1>& countRulePairs();

} // namespace tovi::ToviWordsData
