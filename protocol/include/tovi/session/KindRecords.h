#pragma once

// The JSON record each side sends under a kind, as types: the compile-time half of the table of
// kinds (`kindInfo`), whose record names these types carry. Readers of peer messages (the host's
// dispatch and record, the client's dispatcher, the fuzz entries) take their record types from here.

#include <concepts>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tovi/annotation/ToviAnnotationPacket.h"
#include "tovi/core/StreamMessageKind.h"
#include "tovi/core/Wire.h"
#include "tovi/files/ToviFileBrowserRequest.h"
#include "tovi/files/ToviFileBrowserResponse.h"
#include "tovi/files/ToviFileChannelPacket.h"
#include "tovi/media/ToviMicState.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/pairing/PairRequest.h"
#include "tovi/pairing/PairResult.h"
#include "tovi/pairing/SignedMacInfo.h"
#include "tovi/session/AppInfo.h"
#include "tovi/session/ClientStats.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/session/Hello.h"
#include "tovi/session/InputEvent.h"
#include "tovi/session/LaunchApp.h"
#include "tovi/session/MacMenu.h"
#include "tovi/session/MacPointer.h"
#include "tovi/session/PressMenuItem.h"
#include "tovi/session/StreamSource.h"
#include "tovi/session/ToviPencilEvent.h"
#include "tovi/session/ToviVirtualScreens.h"
#include "tovi/session/TrackpadGesture.h"
#include "tovi/session/Viewport.h"
#include "tovi/session/WindowCommand.h"
#include "tovi/session/WindowList.h"
#include "tovi/settings/Clipboard.h"
#include "tovi/settings/HostSettingsChange.h"
#include "tovi/settings/HostSettingsState.h"
#include "tovi/settings/ToviHostAction.h"
#include "tovi/settings/ToviResolution.h"

namespace tovi::KindRecords {

template <StreamMessageKind K, typename T>
struct Entry {
    static constexpr StreamMessageKind kind = K;
    using type = T;
};

namespace detail {
using K = StreamMessageKind;
} // namespace detail

// What the client sends, in table order.
using FromClient =
    std::tuple<Entry<detail::K::selectSource, StreamSource>, Entry<detail::K::launchApp, LaunchApp>,
               Entry<detail::K::input, InputEvent>, Entry<detail::K::viewport, Viewport>,
               Entry<detail::K::clientStats, ClientStats>, Entry<detail::K::windowCommand, WindowCommand>,
               Entry<detail::K::changeSettings, HostSettingsChange>, Entry<detail::K::pairRequest, PairRequest>,
               Entry<detail::K::hello, Hello>, Entry<detail::K::pressMenuItem, PressMenuItem>,
               Entry<detail::K::fetchMenu, FetchMenu>, Entry<detail::K::gesture, TrackpadGesture>,
               Entry<detail::K::clipboard, Clipboard>, Entry<detail::K::toviResolution, ToviResolutionRequest>,
               Entry<detail::K::toviAnnotations, ToviAnnotationPacket>,
               Entry<detail::K::toviVirtualScreens, ToviVirtualScreenChange>,
               Entry<detail::K::toviDisplay, std::uint32_t>, Entry<detail::K::toviFile, ToviFileChannelPacket>,
               Entry<detail::K::toviPencil, ToviPencilEvent>, Entry<detail::K::toviHostAction, ToviHostActionRequest>,
               Entry<detail::K::toviFileBrowser, ToviFileBrowserRequest>>;

// What the host sends, in table order.
using FromHost = std::tuple<
    Entry<detail::K::windowList, WindowList>, Entry<detail::K::appList, std::vector<AppInfo>>,
    Entry<detail::K::hostSettings, HostSettingsState>, Entry<detail::K::macInfo, SignedMacInfo>,
    Entry<detail::K::pairResult, PairResult>, Entry<detail::K::goodbye, Goodbye>, Entry<detail::K::macMenu, MacMenu>,
    Entry<detail::K::macPointer, MacPointer>, Entry<detail::K::clipboard, Clipboard>,
    Entry<detail::K::toviResolution, ToviResolutionOptions>, Entry<detail::K::toviAnnotations, ToviAnnotationPacket>,
    Entry<detail::K::toviVirtualScreens, ToviVirtualScreens>, Entry<detail::K::toviFile, ToviFileChannelPacket>,
    Entry<detail::K::toviHostAction, ToviHostActionResponse>,
    Entry<detail::K::toviFileBrowser, ToviFileBrowserResponse>, Entry<detail::K::toviMicState, ToviMicState>>;

// Calls `f(Entry<kind, T>{})` for every entry of `List`.
template <typename List, typename F>
void forEach(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(std::tuple_element_t<I, List>{}), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<List>>{});
}

namespace detail {
template <StreamMessageKind Kind, typename List>
constexpr std::size_t indexOf() {
    constexpr std::size_t size = std::tuple_size_v<List>;
    std::size_t found = size;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((found == size && std::tuple_element_t<I, List>::kind == Kind ? (found = I, 0) : 0), ...);
    }
    (std::make_index_sequence<size>{});
    return found;
}

template <StreamMessageKind Kind, typename List>
struct Find {
    static constexpr std::size_t index = indexOf<Kind, List>();
    static_assert(index < std::tuple_size_v<List>, "no record for this kind in this direction");
    using type = typename std::tuple_element_t<index, List>::type;
};
} // namespace detail

// The record the client sends under `Kind`, and the one the host sends.
template <StreamMessageKind Kind>
using ClientRecord = typename detail::Find<Kind, FromClient>::type;
template <StreamMessageKind Kind>
using HostRecord = typename detail::Find<Kind, FromHost>::type;

namespace detail {
// A record with a chunk of bytes brings its own decoder, which judges as Wire::decode does.
template <typename T>
std::optional<T> decode(ByteView payload) {
    if constexpr (requires { { T::decode(payload) } -> std::same_as<std::optional<T>>; }) return T::decode(payload);
    else return Wire::decode<T>(payload);
}
} // namespace detail

// A payload read as the record its sender's side sends under `Kind`; nothing when it does not decode.
template <StreamMessageKind Kind>
std::optional<ClientRecord<Kind>> fromClient(ByteView payload) {
    return detail::decode<ClientRecord<Kind>>(payload);
}
template <StreamMessageKind Kind>
std::optional<HostRecord<Kind>> fromHost(ByteView payload) {
    return detail::decode<HostRecord<Kind>>(payload);
}

} // namespace tovi::KindRecords
