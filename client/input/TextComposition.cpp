/*
 * Turns platform edits into the backspaces and text that bring the Mac's copy in line. `insert`,
 * `replace` and a delete in committed text build the whole new text and pass it to `commit`, which
 * compares it with `sent`, emits the difference and stores the result. Edits to marked text go
 * through `setMarked` and `select` and yield no output. `events` then turns outputs into input
 * events.
 */
#include "input/TextComposition.h"

#include <algorithm>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include "input/Utf16.h"

namespace tovi {
namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// One character-break iterator per thread, opened on first use.
UBreakIterator* characterBreaks() {
    // The iterator holds a position and a text, so threads cannot share one. If opening fails, the
    // null result is kept for the life of the thread and `characterEnds` uses code points.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) opened = nullptr;
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(opened);
    }();
    return iterator.get();
}

// The end offset of every character of `text`, in order. Without break data, code points stand in.
std::vector<std::int32_t> characterEnds(std::u16string_view text) {
    std::vector<std::int32_t> ends;
    const auto length = static_cast<std::int32_t>(text.size());
    if (length == 0) return ends;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* breaks = characterBreaks();
    if (breaks) ubrk_setText(breaks, text.data(), length, &status);
    if (!breaks || U_FAILURE(status)) {
        std::int32_t offset = 0;
        while (offset < length) {
            // Steps over a surrogate pair as one, so an offset never splits it.
            U16_FWD_1(text.data(), offset, length);
            ends.push_back(offset);
        }
        return ends;
    }
    ubrk_first(breaks);
    for (std::int32_t end = ubrk_next(breaks); end != UBRK_DONE; end = ubrk_next(breaks)) ends.push_back(end);
    ubrk_setText(breaks, nullptr, 0, &status); // keep no pointer into the caller's text
    return ends;
}

// Canonical decomposition (NFD). On an ICU error the text comes back unchanged, so the comparison
// falls back to exact code units.
std::u16string decomposed(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status)) return std::u16string(text);
    const auto size = static_cast<std::int32_t>(text.size());
    std::u16string out(text.size() * 3 + 8, u'\0');
    auto length = unorm2_normalize(nfd, text.data(), size, out.data(), static_cast<std::int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // ICU functions do nothing when entered with a failure status, so it is cleared before the
        // retry. `length` now holds the size needed.
        status = U_ZERO_ERROR;
        out.resize(static_cast<std::size_t>(length));
        length = unorm2_normalize(nfd, text.data(), size, out.data(), length, &status);
    }
    if (U_FAILURE(status)) return std::u16string(text);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// A precomposed U+00E9 equals U+0065 U+0301, so a platform that only changes the normal form
// causes no backspaces.
bool canonicallyEqual(std::u16string_view a, std::u16string_view b) {
    return a == b || decomposed(a) == decomposed(b);
}

std::int64_t utf16Length(std::u16string_view text) { return static_cast<std::int64_t>(text.size()); }

// The character boundaries of `text`, 0 included.
std::vector<std::int32_t> boundaries(std::u16string_view text) {
    auto ends = characterEnds(text);
    ends.insert(ends.begin(), 0);
    return ends;
}

} // namespace

// Ends any composition, then keeps the common leading characters and rewrites the rest. With "teh"
// sent and "the" wanted, one character matches, so the outputs are two backspaces and the text
// "he".
TextComposition::Outputs TextComposition::commit(std::u16string_view next) {
    marked.reset();
    markedSelection = {};

    const auto oldEnds = characterEnds(sent);
    const auto newEnds = characterEnds(next);
    std::size_t same = 0;
    std::int32_t oldStart = 0;
    std::int32_t newStart = 0;
    while (same < oldEnds.size() && same < newEnds.size()) {
        const std::u16string_view oldChar(sent.data() + oldStart, static_cast<std::size_t>(oldEnds[same] - oldStart));
        const std::u16string_view newChar(next.data() + newStart, static_cast<std::size_t>(newEnds[same] - newStart));
        if (!canonicallyEqual(oldChar, newChar)) break;
        // The two offsets advance separately because equal characters can differ in length.
        oldStart = oldEnds[same];
        newStart = newEnds[same];
        ++same;
    }

    Outputs outputs;
    if (oldEnds.size() > same) outputs.push_back(Output::backspaces(oldEnds.size() - same));
    if (newEnds.size() > same) outputs.push_back(Output::typed(Utf16::toUtf8(next.substr(static_cast<std::size_t>(newStart)))));

    if (newEnds.size() > keptCharacters) {
        // Cuts at a character end so that exactly 200 remain: of 203 characters, index 2 is the
        // end of the third, and the text after it is kept.
        const auto from = static_cast<std::size_t>(newEnds[newEnds.size() - keptCharacters - 1]);
        sent.assign(next.substr(from));
    } else {
        sent.assign(next);
    }
    return outputs;
}

TextComposition::Outputs TextComposition::insert(std::u16string_view text) {
    std::u16string next = sent;
    next.append(text);
    return commit(next);
}

// Marked text outside the range becomes committed, because the result is compared with `sent`
// alone. With "ab" sent and "cd" marked, replacing (3, 1) by "X" gives "abcX" and types "cX".
TextComposition::Outputs TextComposition::replace(Range range, std::u16string_view text) {
    std::u16string document = sent;
    if (marked) document.append(*marked);
    const std::int64_t n = utf16Length(document);
    const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, n);
    std::int64_t end = 0;
    // If the sum overflows, a positive length means up to the end of the document and a negative
    // one means an empty range. The clamp below also turns other negative lengths into a plain
    // insertion at `start`.
    if (__builtin_add_overflow(range.location, range.length, &end)) end = range.length > 0 ? n : start;
    end = std::clamp<std::int64_t>(end, start, n);
    std::u16string next = document.substr(0, static_cast<std::size_t>(start));
    next.append(text);
    next.append(document.substr(static_cast<std::size_t>(end)));
    return commit(next);
}

TextComposition::Outputs TextComposition::deleteBackward() {
    if (marked) {
        const auto bounds = boundaries(*marked);
        std::int64_t start = 0;
        std::int64_t end = 0;
        // The boundary at or before the offset. `bounds` starts with 0 and offsets here are not
        // negative, so there is a previous element.
        const auto floorBoundary = [&](std::int64_t offset) {
            auto it = std::upper_bound(bounds.begin(), bounds.end(), offset);
            return static_cast<std::int64_t>(*std::prev(it));
        };
        const auto ceilBoundary = [&](std::int64_t offset) {
            auto it = std::lower_bound(bounds.begin(), bounds.end(), offset);
            return it == bounds.end() ? static_cast<std::int64_t>(bounds.back()) : static_cast<std::int64_t>(*it);
        };
        if (markedSelection.length != 0) {
            start = floorBoundary(markedSelection.location);
            end = ceilBoundary(markedSelection.location + markedSelection.length);
        } else {
            if (markedSelection.location == 0) return {};
            // Looking one unit back finds the character before the caret. For a surrogate pair
            // with the caret at 2, the floor of 1 is 0 and the ceiling of 2 is 2, so both units
            // go.
            start = floorBoundary(markedSelection.location - 1);
            end = ceilBoundary(markedSelection.location);
        }
        std::u16string rest = marked->substr(0, static_cast<std::size_t>(start));
        rest.append(marked->substr(static_cast<std::size_t>(end)));
        setMarked(std::move(rest), Range{start, 0});
        return {};
    }
    // The Mac may hold text from before what is kept here, so the backspace is still passed on.
    if (sent.empty()) return {Output::backspaces(1)};
    const auto ends = characterEnds(sent);
    // The last character starts where the one before it ends, or at 0 if it is the only one.
    const std::size_t lastStart = ends.size() >= 2 ? static_cast<std::size_t>(ends[ends.size() - 2]) : 0;
    return commit(std::u16string_view(sent).substr(0, lastStart));
}

// Absent or empty text ends the composition, which keeps `marked` non-empty whenever it is
// present. The selection is clamped to lie inside the new text.
void TextComposition::setMarked(std::optional<std::u16string> text, Range selected) {
    if (!text || text->empty()) {
        marked.reset();
        markedSelection = {};
        return;
    }
    const std::int64_t m = utf16Length(*text);
    marked = std::move(text);
    const std::int64_t location = std::clamp<std::int64_t>(selected.location, 0, m);
    markedSelection = {location, std::clamp<std::int64_t>(selected.length, 0, m - location)};
}

void TextComposition::select(Range range) {
    if (!marked) return;
    const std::int64_t s = utf16Length(sent);
    const std::int64_t m = utf16Length(*marked);
    // Converts a document offset to one inside `marked`. With 5 units sent and 3 marked, location
    // 7 becomes 2 and the length is limited to 1.
    const std::int64_t location = std::min(std::max<std::int64_t>(0, range.location - s), m);
    markedSelection = {location, std::clamp<std::int64_t>(range.length, 0, m - location)};
}

std::vector<InputEvent> TextComposition::events(const Outputs& outputs) {
    std::vector<InputEvent> events;
    for (const auto& output : outputs) {
        if (output.kind == Output::Kind::text) {
            events.push_back(InputEvent{InputEvent::Text{output.text}});
        } else {
            for (std::size_t i = 0; i < output.count; ++i) events.push_back(InputEvent{InputEvent::Text{"\b"}});
        }
    }
    return events;
}

} // namespace tovi
