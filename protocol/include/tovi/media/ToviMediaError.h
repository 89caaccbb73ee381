#pragma once

#include <string>
#include <variant>

namespace tovi {

// A failure of a media engine, carried as the text the caller shows (English, translated for
// display like every library text).
struct ToviMediaError {
    std::string description;
    bool operator==(const ToviMediaError&) const = default;

    // What is reported when a file could not be written and the system gave no reason.
    static ToviMediaError fileWriteUnknown() { return {"The file couldn’t be saved."}; }
};

// A value or the failure that prevented it.
template <typename T>
using ToviMediaResult = std::variant<T, ToviMediaError>;

} // namespace tovi
