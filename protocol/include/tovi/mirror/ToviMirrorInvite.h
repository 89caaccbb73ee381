#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tovi/core/Bytes.h"
#include "tovi/identity/ConnectionParameters.h"

namespace tovi {

// The invitation of a device that waits for a screen mirror over the VPN: its address, the
// listener's port and the pre-shared key, as the text "[av|]host|port|key" (key in padded
// standard Base64). Prefixed with "view|" (or "viewcam|", camera recording offered) it is a
// viewing code that another device pastes to connect out.
struct ToviMirrorInvite {
    // Header words of the broadcast frames on a mirror connection: each frame is a 4-byte
    // big-endian word and a body.
    static constexpr std::uint32_t audioFlag = 0x80000000;                 // audio, length in the low 31 bits
    static constexpr std::uint32_t cameraRecordingPermission = 0x40000000; // exactly this word, no body
    static constexpr std::size_t maxFrame = 524'288;                       // the largest picture
    static constexpr std::string_view group = "group.app.velnor.tovi.mirror";

    std::string host; // always a VPN address when parsed
    std::uint16_t port = 0;
    Bytes key; // 32 bytes
    bool supportsAudio = false;
    bool offersCameraRecording = false; // only from a "viewcam|" code

    ToviMirrorInvite() = default;
    ToviMirrorInvite(std::string host, std::uint16_t port, Bytes key, bool supportsAudio);

    std::string text() const;
    std::string viewingCode() const;                 // "view|" + text
    std::string recordableCameraViewingCode() const; // "viewcam|" + text

    // Nothing for anything but exactly three fields, a port of 1 to 65535, a 32-byte key and a VPN
    // host; white space around the whole text is ignored.
    static std::optional<ToviMirrorInvite> fromText(std::string_view text);
    // "view|" + text, or "viewcam|" + a text without sound; prefixes are case-sensitive.
    static std::optional<ToviMirrorInvite> fromViewingCode(std::string_view code);

    // 100.64.0.0/10 or fd7a:115c:a1e0::/48 as address text; host names never.
    static bool isTailIP(std::string_view address);

    // The files the program shares with its screen-broadcast component, in the private folder of
    // `ToviMirrorFiles`; nothing when that folder is not available.
    static std::optional<std::filesystem::path> sharedFile();
    static std::optional<std::filesystem::path> offeredFile();

    // The connection settings for `key` (see ToviMirrorTLS) with TCP without delay, an 8-second
    // dial limit and a 12-second drop time; for the listener and for a viewer that connects out.
    // A dial makes the client end; a listener turns the TLS options into the server end.
    static ConnectionParameters parameters(ByteView key);

    bool operator==(const ToviMirrorInvite&) const = default;
};

} // namespace tovi
