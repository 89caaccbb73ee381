#pragma once

// The limits, payloads and device-side rules of clipboard sharing. Every rule is a pure function
// of its arguments: the caller reads the clock, the pasteboard and the settings and passes them in.
// The device's texts are in ClipboardCopy.h; the Mac side's rules and texts are in the host half
// (tovi/host/settings/), in the same namespace.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/settings/Clipboard.h"

namespace tovi::ClipboardPolicy {

// The clipboard-sharing generation of this library. A peer's generation counts as sharing when it
// is present and above 0.
inline constexpr std::int64_t generation = 1;
inline constexpr std::size_t maxPayload = 1048576; // bytes of a text payload
inline constexpr std::size_t receiptLength = 16;   // bytes of a receipt ping
// Times in seconds.
inline constexpr double activationWindow = 15;
inline constexpr double chipLifetime = 20;
inline constexpr double noteLifetime = 3;
inline constexpr double deviceExpiry = 600;
inline constexpr int perSecond = 4;
inline constexpr double lookInterval = 0.25;
inline constexpr double settleWindow = 1;

// What the device sent last.
struct Sent {
    std::string text;
    std::int64_t changeCount = 0; // the device pasteboard's change count at the send
    bool operator==(const Sent&) const = default;
};

struct DeviceSend {
    struct Send {
        Bytes payload;
        bool operator==(const Send&) const = default;
    };
    struct TooLong {
        bool operator==(const TooLong&) const = default;
    };
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    std::variant<Send, TooLong, Nothing> value;
    bool operator==(const DeviceSend&) const = default;
};

enum class Subscription { subscribe, stop, none };

struct SubscriptionStep {
    Subscription send = Subscription::none;
    bool subscribed = false;
    bool operator==(const SubscriptionStep&) const = default;
};

enum class Corner { topTrailing, bottomTrailing };

// A text payload, or nothing for an empty text, a text above Clipboard::maxTextBytes, or JSON
// above maxPayload (escaping can make a text within the limit too long).
std::optional<Bytes> payload(const std::string& text);
// The subscribe and stop payloads.
Bytes subscription();
Bytes stopping();

// Seconds to wait for a receipt: 4 s, or four worst round trips when that is longer.
double receiptWait(std::optional<std::int64_t> worstRttMs);

// `hostClipboard` is the Mac's generation from the latest window list, absent when it sent none.
SubscriptionStep deviceSubscription(std::optional<std::int64_t> hostClipboard, bool switchOn, bool subscribed);
// The first non-empty string of the pasteboard, as a payload.
DeviceSend deviceSends(const std::vector<std::string>& strings, bool connected,
                       std::optional<std::int64_t> hostClipboard, bool switchOn);
// The text to write to the device pasteboard for a received payload; nothing when sharing is off,
// the payload is unusable, or the Mac echoes what the device sent and its pasteboard did not change.
std::optional<std::string> deviceWrites(ByteView payload, bool switchOn, std::optional<std::int64_t> hostClipboard,
                                        const std::optional<Sent>& lastSent, std::int64_t changeCount);
bool offersChip(bool connected, std::optional<std::int64_t> hostClipboard, bool switchOn, bool hasStrings,
                std::int64_t changeCount, std::optional<std::int64_t> handled);
bool chipCounts(bool onScreen, bool active, bool voiceOver);
// Times in seconds of one clock.
bool looksAtSessionStart(std::optional<double> activatedAt, double now);
Corner chipCorner(bool landscape, bool linkLineShown);

} // namespace tovi::ClipboardPolicy
