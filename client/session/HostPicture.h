#pragma once

// Pictures the host sends (window thumbnails, app icons, cursor pictures, display previews),
// decoded with their cost bounded: only the formats a kind uses, a structure that holds what it
// declares (`PictureStructure`, checked before the decoder runs), the declared size no larger
// than the kind's largest, the decoded picture exactly the declared size, and every decode
// under an allocation limit. Any thread.

#include <optional>

#include <QImage>
#include <QSize>

#include "tovi/core/Bytes.h"

namespace tovi {

struct HostPictureRule {
    enum Format : unsigned { png = 1, jpeg = 2 };
    unsigned formats = png | jpeg;
    QSize largest{4096, 4096};

    static HostPictureRule thumbnail() { return {jpeg, {2048, 2048}}; }
    static HostPictureRule icon() { return {png, {1024, 1024}}; }
    static HostPictureRule cursor() { return {png, {1024, 1024}}; }
    static HostPictureRule preview() { return {png | jpeg, {4096, 4096}}; }
};

// Megabytes one decode may allocate at most (a 4096 x 4096 picture of 32-bit pixels is 64).
inline constexpr int hostPictureAllocationLimit = 80;

// Nothing for another format, a declared or decoded size outside the rule, or a failed decode.
std::optional<QImage> decodeHostPicture(ByteView bytes, const HostPictureRule& rule);

} // namespace tovi
