/*
 * Builds the clipboard wording shown or spoken to the user from the Mac and device names passed
 * in. The builders hand their fixed pieces and the names to `join`; spoken variants say
 * "Command-V" where visible ones show the key symbol.
 */
#include "tovi/settings/ClipboardCopy.h"

#include "tovi/settings/Clipboard.h"

#include <vector>

namespace tovi::ClipboardPolicy::Copy {

namespace {

// The pieces are views, so a temporary such as the string from `cap()` must last until the call
// ends, which it does within one full expression. The result owns its own copy.
std::string join(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const auto piece : pieces) text += piece;
    return text;
}

} // namespace

std::string chipTitle(std::string_view mac) { return join({"Paste on ", mac}); }

// Reuses the chip's title so that the two controls keep the same wording.
std::string rowTitle(std::string_view mac) { return chipTitle(mac); }

std::string chipSpoken(std::string_view mac, std::string_view device) {
    return join({"Paste on ", mac, ". Sends the text you copied on this ", device, " to ", mac,
                 "\u2019s clipboard. Then press Command-V there."});
}

std::string chipAnnouncement(std::string_view mac) { return join({"Paste on ", mac, " is available, near the bar."}); }

std::string pasteHint(std::string_view mac, std::string_view device) {
    return join({"Sends the text you copied on this ", device, " to ", mac, "\u2019s clipboard."});
}

std::string sent(std::string_view mac) { return join({"Sent to ", mac, "\u2019s clipboard. Press \u2318V there."}); }

std::string sentSpoken(std::string_view mac) {
    return join({"Sent to ", mac, "\u2019s clipboard. Press Command-V there."});
}

std::string tooLong(std::string_view mac) { return join({"Too long to send: ", mac, " takes up to ", cap(), " of text."}); }

std::string notSent(std::string_view mac) { return join({"Didn\u2019t reach ", mac, ". Try Paste again."}); }

std::string footnote(bool on, std::string_view mac, std::string_view device) {
    if (on) {
        return join({"Text you copy on ", mac, " is ready to paste on this ", device, ". To paste on ", mac,
                     ", copy text here, tap Paste, then press \u2318V there."});
    }
    return join({"Nothing you copy goes between this ", device, " and ", mac, " while this is off."});
}

// Taken from the limit itself, so the message follows a change to it. The division rounds down:
// 2,500 bytes would read "2 KB".
std::string cap() { return std::to_string(Clipboard::maxTextBytes / 1024) + " KB"; }

} // namespace tovi::ClipboardPolicy::Copy
