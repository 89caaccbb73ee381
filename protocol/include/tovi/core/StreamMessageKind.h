#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovi {

// The one-byte kind of a framed message. Each case's value is its wire byte; the cases are
// declared in the protocol's table order, which is not byte order.
enum class StreamMessageKind : std::uint8_t {
    parameterSets = 0,
    frame = 1,
    windowList = 2,
    thumbnail = 3,
    appIcon = 4,
    appList = 5,
    selectSource = 6,
    launchApp = 7,
    input = 8,
    viewport = 9,
    ping = 10,
    pong = 11,
    clientStats = 12,
    tick = 13,
    cursorShape = 14,
    windowCommand = 15,
    hostSettings = 16,
    changeSettings = 17,
    macInfo = 18,
    pairRequest = 19,
    pairResult = 20,
    pairingWanted = 21,
    goodbye = 22,
    hello = 23,
    macMenu = 24,
    pressMenuItem = 25,
    macPointer = 26,
    fetchMenu = 27,
    gesture = 28,
    clipboard = 32,
    toviColorReceipt = 97,
    toviMotionColor = 94,
    toviMotionSets = 95,
    toviMotionFrame = 96,
    toviColorDelta = 93,
    toviColorFrame = 87,
    toviColorState = 86,
    toviInputState = 85,
    toviKeyframe = 84,
    toviResolution = 92,
    toviAnnotations = 91,
    toviVirtualScreens = 90,
    toviDisplayOverview = 88,
    toviDisplayPreview = 89,
    toviDisplay = 83,
    toviAudioState = 81,
    toviAudioPCM = 82,
    toviFile = 80,
    toviClipboardImage = 98,
    toviHDRState = 99,
    toviPrivacyScreen = 100,
    toviPencil = 101,
    toviHostAction = 102,
    toviHostMute = 103,
    toviFileBrowser = 104,
    toviMicState = 105,
    toviMicPCM = 106,
    unknown = 255,
};

// Every kind in declaration order (58 cases).
extern const std::array<StreamMessageKind, 58> allStreamMessageKinds;

// The kind a byte names, or nothing for a byte that names no kind; 255 gives `unknown`.
std::optional<StreamMessageKind> streamMessageKind(std::uint8_t rawValue);

constexpr std::uint8_t rawValue(StreamMessageKind kind) { return static_cast<std::uint8_t>(kind); }

// True for the picture kinds, which get the larger reader limit.
constexpr bool isVideoFrame(StreamMessageKind kind) {
    return kind == StreamMessageKind::frame || kind == StreamMessageKind::toviMotionFrame ||
           kind == StreamMessageKind::toviColorDelta || kind == StreamMessageKind::toviColorFrame;
}

// The case name, for diagnostics and records of traffic.
std::string_view name(StreamMessageKind kind);

// Who sends a kind: the host, the client, both, or nobody (`tick` and `unknown`).
enum class KindDirection : std::uint8_t { none, hostToClient, clientToHost, both };

// One row of the table of kinds. The record names are the JSON record a side sends under the
// kind (empty for binary, one-byte and empty payloads); `tovi/session/KindRecords.h` maps them
// to the types.
struct StreamMessageKindInfo {
    StreamMessageKind kind = StreamMessageKind::unknown;
    std::string_view name;
    KindDirection direction = KindDirection::none;
    std::string_view hostRecord;   // what the host sends
    std::string_view clientRecord; // what the client sends
    std::int64_t limit = 0;        // the largest payload a reader accepts from the host (inclusive)

    constexpr bool fromHost() const {
        return direction == KindDirection::hostToClient || direction == KindDirection::both;
    }
    constexpr bool fromClient() const {
        return direction == KindDirection::clientToHost || direction == KindDirection::both;
    }
};

// The row of a kind; `unknown` for a kind outside the table.
const StreamMessageKindInfo& kindInfo(StreamMessageKind kind);

// Every row, in declaration order.
extern const std::array<StreamMessageKindInfo, 58> streamMessageKindTable;

} // namespace tovi
