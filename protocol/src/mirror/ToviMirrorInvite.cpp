/*
 * Writes and reads mirror invitations: an optional audio mark, then host, port and Base64 key with
 * bars between them. The viewing codes put one more prefix in front of that text, and
 * fromViewingCode() strips it and leaves the rest to fromText(). Reading gives either a complete
 * invitation or nothing. The file methods name where invitations are kept, and parameters() turns
 * the key into connection settings.
 */
#include "tovi/mirror/ToviMirrorInvite.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/UnicodeText.h"

#include "tovi/core/Base64.h"
#include "tovi/mirror/ToviMirrorFiles.h"
#include "tovi/mirror/ToviMirrorTLS.h"

namespace tovi {

namespace {

// The bar belongs to the prefix, so the mark must come off before the three fields are counted.
constexpr std::string_view audioPrefix = "av|";
constexpr std::string_view viewPrefix = "view|";
constexpr std::string_view cameraViewPrefix = "viewcam|";


// Decimal digits, optionally after one plus sign, within 1 to 65535.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked at each digit, so the value can't overflow however long the text is. 65536 is
        // refused at its last digit, and leading zeros do no harm.
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

ToviMirrorInvite::ToviMirrorInvite(std::string host, std::uint16_t port, Bytes key, bool supportsAudio)
    : host(std::move(host)), port(port), key(std::move(key)), supportsAudio(supportsAudio) {}

std::string ToviMirrorInvite::text() const {
    std::string out = supportsAudio ? std::string(audioPrefix) : std::string();
    out += host;
    out += '|';
    out += std::to_string(port);
    out += '|';
    // The Base64 alphabet has no bar, so the key needs no escaping.
    out += Base64::encode(key);
    return out;
}

// The audio mark stays inside, as in "view|av|host|port|key".
std::string ToviMirrorInvite::viewingCode() const { return std::string(viewPrefix) + text(); }

std::string ToviMirrorInvite::recordableCameraViewingCode() const { return std::string(cameraViewPrefix) + text(); }

std::optional<ToviMirrorInvite> ToviMirrorInvite::fromText(std::string_view text) {
    text = unicode::trimWhiteSpace(text);
    bool audio = false;
    if (text.starts_with(audioPrefix)) {
        text.remove_prefix(audioPrefix.size());
        audio = true;
    }
    std::array<std::string_view, 3> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const auto bar = text.find('|', start);
        // Tested before the store, so the index stays within the array. Empty fields count: "a||c"
        // has three and fails at the port.
        if (count == fields.size()) return std::nullopt; // a fourth field
        fields[count++] = text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    if (count != 3) return std::nullopt;
    const auto port = parsePort(fields[1]);
    if (!port) return std::nullopt;
    auto key = Base64::decode(fields[2]);
    // The decoded key must have the exact length that makeContext() accepts.
    if (!key || key->size() != ToviMirrorTLS::keyBytes) return std::nullopt;
    if (!isTailIP(fields[0])) return std::nullopt;
    return ToviMirrorInvite(std::string(fields[0]), *port, std::move(*key), audio);
}

std::optional<ToviMirrorInvite> ToviMirrorInvite::fromViewingCode(std::string_view code) {
    code = unicode::trimWhiteSpace(code);
    if (code.starts_with(cameraViewPrefix)) {
        const auto rest = code.substr(cameraViewPrefix.size());
        auto invite = fromText(rest);
        // A camera code can't be combined with the audio mark, so "viewcam|av|..." is refused.
        if (!invite || invite->supportsAudio) return std::nullopt;
        invite->offersCameraRecording = true;
        return invite;
    }
    if (code.starts_with(viewPrefix)) return fromText(code.substr(viewPrefix.size()));
    return std::nullopt;
}

bool ToviMirrorInvite::isTailIP(std::string_view address) {
    // inet_pton needs a terminating zero, which a string_view doesn't promise.
    const std::string text(address);
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1)
        return bytes[0] == 100 && bytes[1] >= 64 && bytes[1] <= 127;
    // For IPv6 the first six bytes must match and the other ten are free. Host names parse as
    // neither family and are refused.
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
        constexpr std::array<std::uint8_t, 6> prefix{0xFD, 0x7A, 0x11, 0x5C, 0xA1, 0xE0};
        return std::equal(prefix.begin(), prefix.end(), bytes.begin());
    }
    return false;
}

std::optional<std::filesystem::path> ToviMirrorInvite::sharedFile() {
    // Asking for the path also makes the folder when it is missing, and gives nothing when the
    // folder can't be made private.
    const auto folder = ToviMirrorFiles::container();
    if (!folder) return std::nullopt;
    return *folder / "next-broadcast";
}

std::optional<std::filesystem::path> ToviMirrorInvite::offeredFile() {
    const auto shared = sharedFile();
    if (!shared) return std::nullopt;
    return shared->parent_path() / "viewer-invitation";
}

ConnectionParameters ToviMirrorInvite::parameters(ByteView key) {
    ConnectionParameters parameters;
    // An empty handle from makeContext(), as for a key of the wrong length, is passed on in the
    // options.
    parameters.tls = TLSOptions{ToviMirrorTLS::makeContext(key), false, {}, {}};
    parameters.tcp.noDelay = true;
    parameters.tcp.connectionTimeout = std::chrono::seconds(8);
    parameters.tcp.dropTime = std::chrono::seconds(12);
    return parameters;
}

} // namespace tovi
