/*
 * Picks the clipboard sentences by access state and builds those that carry a device name or
 * counts. The warning and the hint give nothing once access is allowed, while the access line has
 * text for every state. The policy's accessLine compares these lines to tell whether a change is
 * worth reporting, so merging or splitting texts here also changes what gets reported.
 */
#include "tovi/host/settings/ClipboardHostCopy.h"

#include "tovi/settings/ClipboardCopy.h"

#include <vector>

namespace tovi::ClipboardPolicy::Copy {

namespace {

// Views cannot be added with +, so the pieces are appended in order to one string.
std::string join(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const auto piece : pieces) text += piece;
    return text;
}

} // namespace

std::optional<std::string> macAccessWarning(MacAccess access) {
    switch (access) {
    // Both states get the same warning; they part only in the hint, where notAsked has its own
    // steps.
    case MacAccess::notAsked:
    case MacAccess::asks:
        return "macOS asks before Velnor Tovi reads the clipboard, so what you copy here stays on this Mac.";
    case MacAccess::denied:
        return "macOS doesn\u2019t let Velnor Tovi read the clipboard, so what you copy here stays on this Mac.";
    // Listed without a default case, so compilers that check enum switches can point out a state
    // added later.
    case MacAccess::allowed:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> macAccessHint(MacAccess access) {
    switch (access) {
    case MacAccess::notAsked:
        return "Click Allow in System Settings: macOS asks about Velnor Tovi once, then Privacy & Security opens, "
               "where you set Velnor Tovi to Allow under Paste from Other Apps. Text a device sends with Paste "
               "still arrives.";
    case MacAccess::asks:
    case MacAccess::denied:
        return "Set Velnor Tovi to Allow under Paste from Other Apps in Privacy & Security. Text a device sends "
               "with Paste still arrives.";
    case MacAccess::allowed:
        break;
    }
    return std::nullopt;
}

std::string macAccessLine(MacAccess access) {
    switch (access) {
    case MacAccess::allowed:
        // The word "again" fits because accessLine gives no line when the first known state is
        // already allowed.
        return "Clipboard: macOS lets Velnor Tovi read the clipboard again; what is copied on this Mac from now on "
               "goes to devices.";
    // One text for both, so a move from notAsked to asks produces no new line.
    case MacAccess::notAsked:
    case MacAccess::asks:
        return "Clipboard: macOS asks before Velnor Tovi reads the clipboard, so what is copied on this Mac stays "
               "here. To send it, allow Velnor Tovi under Paste from Other Apps in System Settings \u203A Privacy & "
               "Security (Velnor Tovi\u2019s Settings \u203A General has the way there).";
    // Leaves the switch so that the final return serves denied and the function ends with a string
    // on every path.
    case MacAccess::denied:
        break;
    }
    return "Clipboard: macOS does not let Velnor Tovi read the clipboard, so what is copied on this Mac stays here. "
           "To send it, allow Velnor Tovi under Paste from Other Apps in System Settings \u203A Privacy & Security.";
}

std::string sharesLine(std::string_view device) {
    return join({"Clipboard: ", device, " shares the clipboard."});
}

std::string stoppedLine(std::string_view device) {
    return join({"Clipboard: ", device, " stopped sharing the clipboard."});
}

std::string ignoredLine(std::int64_t rate, std::int64_t tooLong, std::int64_t undecodable) {
    // Only counts of at least 1 add a part. With 3, 0 and 2 the line names 3 over the rate and 2
    // that did not decode, joined by one comma.
    std::vector<std::string> parts;
    if (rate >= 1) {
        parts.push_back(std::to_string(rate) + " from devices sending more than " + std::to_string(perSecond) +
                        " a second");
    }
    if (tooLong >= 1) parts.push_back(std::to_string(tooLong) + " longer than " + cap());
    if (undecodable >= 1) parts.push_back(std::to_string(undecodable) + " that did not decode");
    std::string summary;
    for (const auto& part : parts) {
        if (!summary.empty()) summary += ", ";
        summary += part;
    }
    // Keeps the sentence whole when all three counts are zero.
    if (summary.empty()) summary = "none";
    return "Clipboard from devices ignored in a minute: " + summary + ".";
}

} // namespace tovi::ClipboardPolicy::Copy
