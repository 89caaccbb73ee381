#include "tovi/core/StreamMessageKind.h"

namespace tovi {

namespace {

using K = StreamMessageKind;

struct KindName {
    K kind;
    std::string_view name;
};

constexpr std::array<KindName, 58> kindNames{{
    {K::parameterSets, "parameterSets"}, {K::frame, "frame"}, {K::windowList, "windowList"},
    {K::thumbnail, "thumbnail"}, {K::appIcon, "appIcon"}, {K::appList, "appList"},
    {K::selectSource, "selectSource"}, {K::launchApp, "launchApp"}, {K::input, "input"},
    {K::viewport, "viewport"}, {K::ping, "ping"}, {K::pong, "pong"}, {K::clientStats, "clientStats"},
    {K::tick, "tick"}, {K::cursorShape, "cursorShape"}, {K::windowCommand, "windowCommand"},
    {K::hostSettings, "hostSettings"}, {K::changeSettings, "changeSettings"}, {K::macInfo, "macInfo"},
    {K::pairRequest, "pairRequest"}, {K::pairResult, "pairResult"}, {K::pairingWanted, "pairingWanted"},
    {K::goodbye, "goodbye"}, {K::hello, "hello"}, {K::macMenu, "macMenu"},
    {K::pressMenuItem, "pressMenuItem"}, {K::macPointer, "macPointer"}, {K::fetchMenu, "fetchMenu"},
    {K::gesture, "gesture"}, {K::clipboard, "clipboard"}, {K::toviColorReceipt, "toviColorReceipt"},
    {K::toviMotionColor, "toviMotionColor"}, {K::toviMotionSets, "toviMotionSets"},
    {K::toviMotionFrame, "toviMotionFrame"}, {K::toviColorDelta, "toviColorDelta"},
    {K::toviColorFrame, "toviColorFrame"}, {K::toviColorState, "toviColorState"},
    {K::toviInputState, "toviInputState"}, {K::toviKeyframe, "toviKeyframe"},
    {K::toviResolution, "toviResolution"}, {K::toviAnnotations, "toviAnnotations"},
    {K::toviVirtualScreens, "toviVirtualScreens"}, {K::toviDisplayOverview, "toviDisplayOverview"},
    {K::toviDisplayPreview, "toviDisplayPreview"}, {K::toviDisplay, "toviDisplay"},
    {K::toviAudioState, "toviAudioState"}, {K::toviAudioPCM, "toviAudioPCM"}, {K::toviFile, "toviFile"},
    {K::toviClipboardImage, "toviClipboardImage"}, {K::toviHDRState, "toviHDRState"},
    {K::toviPrivacyScreen, "toviPrivacyScreen"}, {K::toviPencil, "toviPencil"},
    {K::toviHostAction, "toviHostAction"}, {K::toviHostMute, "toviHostMute"},
    {K::toviFileBrowser, "toviFileBrowser"}, {K::toviMicState, "toviMicState"},
    {K::toviMicPCM, "toviMicPCM"}, {K::unknown, "unknown"},
}};

struct ByteTable {
    std::array<bool, 256> named{};
    std::array<std::string_view, 256> names{};
};

constexpr ByteTable makeByteTable() {
    ByteTable table;
    for (const auto& entry : kindNames) {
        table.named[rawValue(entry.kind)] = true;
        table.names[rawValue(entry.kind)] = entry.name;
    }
    return table;
}

constexpr ByteTable byteTable = makeByteTable();

constexpr std::array<StreamMessageKind, 58> makeAllKinds() {
    std::array<StreamMessageKind, 58> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = kindNames[i].kind;
    return kinds;
}

} // namespace

const std::array<StreamMessageKind, 58> allStreamMessageKinds = makeAllKinds();

std::optional<StreamMessageKind> streamMessageKind(std::uint8_t raw) {
    if (!byteTable.named[raw]) return std::nullopt;
    return static_cast<StreamMessageKind>(raw);
}

std::string_view name(StreamMessageKind kind) {
    auto found = byteTable.names[rawValue(kind)];
    return found.empty() ? std::string_view{"unknown"} : found;
}

} // namespace tovi
