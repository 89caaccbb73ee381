/*
 * Walks the units of an Annex B stream once and groups them into pictures. A slice that begins a
 * picture closes the one before it, and units that belong ahead of a picture wait in pending until
 * that slice comes. The last picture is pushed after the loop, as no later slice closes it.
 */
#include "tovi/host/media/RecordedStream.h"

#include <fstream>
#include <iterator>

#include "tovi/core/AnnexB.h"
#include "tovi/core/BigEndian.h"

namespace tovi {

RecordedStream RecordedStream::split(ByteView stream) {
    RecordedStream out;
    out.sets.nalUnitHeaderLength = 4;
    bool haveSets = false;
    Bytes pending; // prefix units waiting for their picture's first slice
    AccessUnit current;
    bool open = false;
    auto append = [](Bytes& to, ByteView unit) {
        appendBigEndian(to, static_cast<std::uint32_t>(unit.size()));
        to.insert(to.end(), unit.begin(), unit.end());
    };
    for (const ByteView unit : AnnexB::units(stream)) {
        const int type = AnnexB::nalType(unit);
        if (type >= AnnexB::vps && type <= AnnexB::pps) { // VPS, SPS, PPS: kept once, never inside pictures
            if (!haveSets)
                out.sets.sets.emplace_back(unit.begin(), unit.end());
            continue;
        }
        // The first other unit after a stored set ends the collecting; a delimiter ahead of the
        // sets does not, as none is stored yet.
        if (!out.sets.sets.empty())
            haveSets = true;
        if (type < 32) {
            // The HEVC unit header takes two bytes, so the first-slice flag is the top bit of the
            // third.
            const bool firstSlice = unit.size() > 2 && (unit[2] & 0x80);
            if (firstSlice && open) {
                out.pictures.push_back(std::move(current));
                current = {};
            }
            if (firstSlice) {
                open = true;
                current.keyframe = AnnexB::isRandomAccess(type);
                current.data = std::move(pending);
                pending.clear();
            }
            // Slices ahead of any first slice are appended too, but the next first slice replaces
            // the data, so a leading fragment is dropped.
            append(current.data, unit);
        } else if (type != AnnexB::accessUnitDelimiter) { // drop access unit delimiters
            const bool suffix = type >= 36 && type <= 40 && type != 39; // end markers, filler, suffix SEI
            append(open && suffix ? current.data : pending, unit);
        }
    }
    if (open)
        out.pictures.push_back(std::move(current));
    return out;
}

RecordedStream RecordedStream::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return split(bytes);
}

} // namespace tovi
