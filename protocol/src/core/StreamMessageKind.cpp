/*
 * Holds the table of message kinds and answers lookups by raw byte. The rows are the single
 * source: the info table, the list of kinds and the 256-entry byte index are all derived from them
 * and share their order. A lookup tests whether the byte is named, then uses the index to reach
 * its row. A value without a row gets the last one, so unknown must stay at the end.
 */
#include "tovi/core/StreamMessageKind.h"

#include "tovi/core/StreamMessage.h"

namespace tovi {

namespace {

using K = StreamMessageKind;
using D = KindDirection;

// Describes one kind. The record strings name the type that the host or the client sends, and stay
// empty where the row gives none.
struct Row {
    K kind;
    std::string_view name;
    D direction;
    // The defaults let a row stop early, but a row with just a client record must write {} here,
    // or its string would land in the host's place.
    std::string_view hostRecord = {};
    std::string_view clientRecord = {};
};

// The protocol's table, in its order. Record names are the library's types.
constexpr std::array<Row, 58> rows{{
    {K::parameterSets, "parameterSets", D::hostToClient},
    {K::frame, "frame", D::hostToClient},
    {K::windowList, "windowList", D::hostToClient, "WindowList"},
    {K::thumbnail, "thumbnail", D::hostToClient},
    {K::appIcon, "appIcon", D::hostToClient},
    {K::appList, "appList", D::hostToClient, "std::vector<AppInfo>"},
    {K::selectSource, "selectSource", D::clientToHost, {}, "StreamSource"},
    {K::launchApp, "launchApp", D::clientToHost, {}, "LaunchApp"},
    {K::input, "input", D::clientToHost, {}, "InputEvent"},
    {K::viewport, "viewport", D::clientToHost, {}, "Viewport"},
    {K::ping, "ping", D::clientToHost},
    {K::pong, "pong", D::hostToClient},
    {K::clientStats, "clientStats", D::clientToHost, {}, "ClientStats"},
    {K::tick, "tick", D::none},
    {K::cursorShape, "cursorShape", D::hostToClient},
    {K::windowCommand, "windowCommand", D::clientToHost, {}, "WindowCommand"},
    {K::hostSettings, "hostSettings", D::hostToClient, "HostSettingsState"},
    {K::changeSettings, "changeSettings", D::clientToHost, {}, "HostSettingsChange"},
    {K::macInfo, "macInfo", D::hostToClient, "SignedMacInfo"},
    {K::pairRequest, "pairRequest", D::clientToHost, {}, "PairRequest"},
    {K::pairResult, "pairResult", D::hostToClient, "PairResult"},
    {K::pairingWanted, "pairingWanted", D::clientToHost},
    {K::goodbye, "goodbye", D::hostToClient, "Goodbye"},
    {K::hello, "hello", D::clientToHost, {}, "Hello"},
    {K::macMenu, "macMenu", D::hostToClient, "MacMenu"},
    {K::pressMenuItem, "pressMenuItem", D::clientToHost, {}, "PressMenuItem"},
    {K::macPointer, "macPointer", D::hostToClient, "MacPointer"},
    {K::fetchMenu, "fetchMenu", D::clientToHost, {}, "FetchMenu"},
    {K::gesture, "gesture", D::clientToHost, {}, "TrackpadGesture"},
    {K::clipboard, "clipboard", D::both, "Clipboard", "Clipboard"},
    {K::toviColorReceipt, "toviColorReceipt", D::both},
    {K::toviMotionColor, "toviMotionColor", D::both},
    {K::toviMotionSets, "toviMotionSets", D::hostToClient},
    {K::toviMotionFrame, "toviMotionFrame", D::hostToClient},
    {K::toviColorDelta, "toviColorDelta", D::both},
    {K::toviColorFrame, "toviColorFrame", D::hostToClient},
    {K::toviColorState, "toviColorState", D::both},
    {K::toviInputState, "toviInputState", D::hostToClient},
    {K::toviKeyframe, "toviKeyframe", D::clientToHost},
    {K::toviResolution, "toviResolution", D::both, "ToviResolutionOptions", "ToviResolutionRequest"},
    {K::toviAnnotations, "toviAnnotations", D::both, "ToviAnnotationPacket", "ToviAnnotationPacket"},
    {K::toviVirtualScreens, "toviVirtualScreens", D::both, "ToviVirtualScreens", "ToviVirtualScreenChange"},
    {K::toviDisplayOverview, "toviDisplayOverview", D::both},
    {K::toviDisplayPreview, "toviDisplayPreview", D::hostToClient},
    {K::toviDisplay, "toviDisplay", D::clientToHost, {}, "std::uint32_t"},
    {K::toviAudioState, "toviAudioState", D::both},
    {K::toviAudioPCM, "toviAudioPCM", D::hostToClient},
    {K::toviFile, "toviFile", D::both, "ToviFileChannelPacket", "ToviFileChannelPacket"},
    {K::toviClipboardImage, "toviClipboardImage", D::both},
    {K::toviHDRState, "toviHDRState", D::both},
    {K::toviPrivacyScreen, "toviPrivacyScreen", D::both},
    {K::toviPencil, "toviPencil", D::both, {}, "ToviPencilEvent"},
    {K::toviHostAction, "toviHostAction", D::both, "ToviHostActionResponse", "ToviHostActionRequest"},
    {K::toviHostMute, "toviHostMute", D::both},
    {K::toviFileBrowser, "toviFileBrowser", D::both, "ToviFileBrowserResponse", "ToviFileBrowserRequest"},
    {K::toviMicState, "toviMicState", D::both, "ToviMicState"},
    {K::toviMicPCM, "toviMicPCM", D::clientToHost},
    {K::unknown, "unknown", D::none},
}};

// The size 58 is repeated in the rows, the tables and the list of kinds, and has to change in
// step. With a size larger than the number of rows written, blank rows would follow unknown and
// the fallback would land on one of them.
constexpr std::array<StreamMessageKindInfo, 58> makeTable() {
    std::array<StreamMessageKindInfo, 58> table{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        // The payload limit is worked out from the kind instead of being written in the row, so a
        // new kind gets the non-video limit unless isVideoFrame accepts it.
        table[i] = {
            r.kind,         r.name,
            r.direction,    r.hostRecord,
            r.clientRecord, isVideoFrame(r.kind) ? StreamMessage::maxFramePayload : StreamMessage::maxOtherHostPayload};
    }
    return table;
}

struct ByteTable {
    // Needed beside the row index because 0 is a real row, that of parameterSets, and so cannot
    // mean that a byte has no row.
    std::array<bool, 256> named{};
    // One byte is enough while there are at most 256 rows.
    std::array<std::uint8_t, 256> row{}; // index into the table
};

constexpr ByteTable makeByteTable() {
    ByteTable table;
    // Raw values must be unique among the rows: of two rows sharing one, the later would take over
    // the byte's entry.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table.named[rawValue(rows[i].kind)] = true;
        table.row[rawValue(rows[i].kind)] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr ByteTable byteTable = makeByteTable();
// Position of the fallback row, 57 with the present 58 rows. It relies on order alone, so new
// kinds go before unknown.
constexpr std::size_t unknownRow = rows.size() - 1;

constexpr std::array<StreamMessageKind, 58> makeAllKinds() {
    std::array<StreamMessageKind, 58> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = rows[i].kind;
    return kinds;
}

} // namespace

const std::array<StreamMessageKindInfo, 58> streamMessageKindTable = makeTable();

const std::array<StreamMessageKind, 58> allStreamMessageKinds = makeAllKinds();

std::optional<StreamMessageKind> streamMessageKind(std::uint8_t raw) {
    // The index needs no range check, since a uint8_t cannot exceed the 256 entries. Testing first
    // means that the cast below yields just kinds that have a row.
    if (!byteTable.named[raw]) return std::nullopt;
    return static_cast<StreamMessageKind>(raw);
}

// Has an answer for any value, including an enum made by casting an unnamed byte, which gets
// unknown's row. The reference points into a table that lasts as long as the program.
const StreamMessageKindInfo& kindInfo(StreamMessageKind kind) {
    const auto raw = rawValue(kind);
    return streamMessageKindTable[byteTable.named[raw] ? byteTable.row[raw] : unknownRow];
}

std::string_view name(StreamMessageKind kind) {
    return kindInfo(kind).name;
}

} // namespace tovi
