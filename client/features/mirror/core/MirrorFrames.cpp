/*
 * Reads the link's framing and converts HEVC pictures between start codes and length prefixes.
 * classify turns a header word into what follows it or a refusal; still splits a body with units
 * and sorts the NAL units into parameter sets and picture, and body writes them out again behind
 * start codes. No state is kept, so the caller passes in what the link allows at that moment.
 */
#include "MirrorFrames.h"

#include "MirrorStatus.h"
#include "tovi/core/BigEndian.h"
#include "tovi/mirror/ToviMirrorInvite.h"

namespace tovi::MirrorFrames {

Header classify(std::uint32_t word, bool expectsPermission, bool supportsAudio) {
    if (word == ToviMirrorInvite::cameraRecordingPermission) {
        if (!expectsPermission) return Refused{MirrorStatus::badFrameSize};
        return Permission{};
    }
    if (word & ToviMirrorInvite::audioFlag) {
        const std::uint32_t length = word & ~ToviMirrorInvite::audioFlag;
        // A length of 0 passes the first two tests, so it marks the end of sound only on a link
        // that has sound. A length of 6 is refused as no multiple of 4, and 32768 is the largest
        // accepted.
        if (length % 4 != 0 || length > maxAudio || !supportsAudio) return Refused{MirrorStatus::badAudio};
        if (length == 0) return AudioEnd{};
        return Audio{length};
    }
    if (word == 0 || word > ToviMirrorInvite::maxFrame) return Refused{MirrorStatus::badFrameSize};
    return Picture{word};
}

namespace {

// NAL unit types of HEVC.
constexpr int vps = 32, pps = 34, accessUnitDelimiter = 35, firstRandomAccess = 16, lastRandomAccess = 21; // SPS: 33
constexpr int lastSlice = 31;

// The NAL units between start codes, without trailing zero bytes.
std::vector<ByteView> units(ByteView body) {
    std::vector<ByteView> out;
    std::size_t i = 0;
    std::optional<std::size_t> begin;
    // Ends the open unit, if there is one. In 00 00 01 A B 00 00 00 01 the second start code is
    // found at index 6, and trimming the zero at index 5 leaves just A B.
    auto close = [&](std::size_t end) {
        if (!begin) return;
        while (end > *begin && body[end - 1] == 0) --end;
        out.push_back(body.subspan(*begin, end - *begin));
    };
    while (i + 3 <= body.size()) {
        if (body[i] == 0 && body[i + 1] == 0 && body[i + 2] == 1) {
            close(i);
            i += 3;
            begin = i;
            continue;
        }
        ++i;
    }
    close(body.size());
    return out;
}

} // namespace

std::optional<MirrorStill> still(ByteView body) {
    // Only zero bytes (of a four-byte start code) may come before the first start code.
    std::size_t lead = 0;
    while (lead < body.size() && body[lead] == 0) ++lead;
    if (lead < 2 || lead >= body.size() || body[lead] != 1) return std::nullopt;

    MirrorStill out;
    bool seen[3] = {false, false, false};
    bool randomAccess = false;
    for (const auto unit : units(body)) {
        // Two header bytes: forbidden bit clear, a layer id and a temporal id above zero.
        if (unit.size() < 3 || (unit[0] & 0x80) != 0 || (unit[1] & 0x07) == 0) return std::nullopt;
        // The type sits in the six bits below the top one: a first byte of 0x40 gives 32, a VPS.
        const int type = (unit[0] >> 1) & 0x3F;
        if (type == accessUnitDelimiter) continue;
        if (type >= vps && type <= pps) {
            if (!out.picture.empty()) return std::nullopt; // parameter sets come first
            seen[type - vps] = true;
            out.sets.sets.emplace_back(unit.begin(), unit.end());
            continue;
        }
        if (type <= lastSlice) {
            if (type < firstRandomAccess || type > lastRandomAccess) return std::nullopt; // not a still image
            randomAccess = true;
        }
        appendBigEndian<std::uint32_t>(out.picture, static_cast<std::uint32_t>(unit.size()));
        out.picture.insert(out.picture.end(), unit.begin(), unit.end());
    }
    if (!seen[0] || !seen[1] || !seen[2] || !randomAccess) return std::nullopt;
    out.sets.nalUnitHeaderLength = 4;
    return out;
}

Bytes body(const MirrorStill& still) {
    Bytes out;
    auto put = [&out](ByteView unit) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    };
    for (const auto& set : still.sets.sets) put(set);
    for (std::size_t at = 0; at + 4 <= still.picture.size();) {
        const auto length = readBigEndian<std::uint32_t>(still.picture, at);
        at += 4;
        // Comparing with the bytes left, not adding to the position, keeps a huge length from
        // wrapping round; a unit cut short is dropped.
        if (length > still.picture.size() - at) break;
        put(ByteView(still.picture).subspan(at, length));
        at += length;
    }
    return out;
}

} // namespace tovi::MirrorFrames
