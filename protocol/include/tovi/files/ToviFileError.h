#pragma once

// Why a file operation of the file channel failed. Its description becomes the channel's note.

#include <string>
#include <utility>

namespace tovi {

struct ToviFileError {
    enum class Kind {
        posix,              // a system call failed with `code` (an errno value)
        invalidFileName,    // a name or kind refused by the channel's rules
        unsupportedFeature, // something the peer or the channel cannot carry
        fileRead,           // a file changed under the reader
    };

    Kind kind = Kind::posix;
    int code = 0;
    std::string text; // a specific description; empty means the kind's (or the errno's) text

    static ToviFileError posix(int code) { return {Kind::posix, code, {}}; }
    static ToviFileError invalidFileName() { return {Kind::invalidFileName, 0, {}}; }
    static ToviFileError unsupportedFeature(std::string text = {}) {
        return {Kind::unsupportedFeature, 0, std::move(text)};
    }
    static ToviFileError fileRead() { return {Kind::fileRead, 0, {}}; }

    // The text shown to the user (Traditional Chinese).
    std::string description() const;

    bool operator==(const ToviFileError&) const = default;
};

} // namespace tovi
