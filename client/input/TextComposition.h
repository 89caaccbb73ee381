#pragma once

// Bridges platform text input (composition with marked text, autocorrection rewriting typed words)
// to what the Mac receives: committed text and backspaces. Keeps the last 200 characters the Mac
// was sent and the text being composed; each edit becomes backspaces then new text, found by
// comparing old and new text from their start. Marked text is never sent.
//
// Texts are UTF-16 and ranges are UTF-16 offsets into the document `sent` + `marked`, as platform
// text input reports them; characters are extended grapheme clusters.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovi/session/InputEvent.h"

namespace tovi {

struct TextComposition {
    static constexpr std::size_t keptCharacters = 200;

    struct Range {
        std::int64_t location = 0;
        std::int64_t length = 0;
        bool operator==(const Range&) const = default;
    };

    struct Output {
        enum class Kind { text, backspaces };
        Kind kind = Kind::text;
        std::string text;      // UTF-8, for `text`
        std::size_t count = 0; // for `backspaces`

        static Output typed(std::string text) { return {Kind::text, std::move(text), 0}; }
        static Output backspaces(std::size_t count) { return {Kind::backspaces, {}, count}; }
        bool operator==(const Output&) const = default;
    };
    using Outputs = std::vector<Output>;

    std::u16string sent;
    std::optional<std::u16string> marked; // never empty when present
    Range markedSelection;                // inside `marked`; (0, 0) when not composing

    // Committed text from the platform; replaces any marked text.
    Outputs insert(std::u16string_view text);
    // The platform replaces a range of the document (autocorrection, text replacement).
    Outputs replace(Range range, std::u16string_view text);
    // The platform keyboard's backspace.
    Outputs deleteBackward();
    void setMarked(std::optional<std::u16string> text, Range selected);
    void select(Range range);

    bool composing() const { return marked.has_value(); }

    // The input events of outputs: one text event per text, one U+0008 text event per backspace.
    static std::vector<InputEvent> events(const Outputs& outputs);

    bool operator==(const TextComposition&) const = default;

private:
    Outputs commit(std::u16string_view next);
};

} // namespace tovi
