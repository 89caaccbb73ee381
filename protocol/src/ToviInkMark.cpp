/*
 * Puts ink points on the wire as two-element arrays and decides whether a decoded mark may be
 * used. Reading a point checks its form, not its range; isValid() covers ranges, limits and what
 * each tool permits. A received mark therefore needs both steps.
 */
#include "tovi/ToviInkMark.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tovi {

bool WireCodec<ToviInkPoint>::write(Json& out, const ToviInkPoint& point) {
    Json x;
    Json y;
    // `out` is assigned after both numbers were written, so a failure leaves it untouched.
    if (!Wire::writeValue(x, point.x) || !Wire::writeValue(y, point.y)) return false;
    out = Json::array({std::move(x), std::move(y)});
    return true;
}

bool WireCodec<ToviInkPoint>::read(const Json& in, ToviInkPoint& point, Wire::Context& context) {
    if (!in.is_array() || in.size() != 2) return context.fail("expected a point of two numbers");
    return Wire::readValue(in[0], point.x, context) && Wire::readValue(in[1], point.y, context);
}

namespace {

bool isWithinPicture(const ToviInkPoint& point) {
    // Written so that NaN fails.
    return point.x >= 0 && point.x <= 1 && point.y >= 0 && point.y <= 1;
}

// Valid UTF-8 none of whose scalars is a control (Cc) or format (Cf) character.
bool isPlainText(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, at, length, scalar);
        // U8_NEXT moves `at` past the sequence and gives a negative scalar for malformed UTF-8.
        if (scalar < 0) return false;
        const auto category = u_charType(scalar);
        // Tabs and line breaks are control characters, so a text mark has a single line.
        if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) return false;
    }
    return true;
}

} // namespace

bool ToviInkMark::isValid() const {
    if (points.empty() || points.size() > pointLimit) return false;
    if (text.size() > textByteLimit) return false;
    for (const auto& point : points)
        if (!isWithinPicture(point)) return false;
    switch (tool) {
    case Tool::pen:
    case Tool::highlighter:
        return text.empty();
    case Tool::rectangle:
    case Tool::arrow:
        // Zero points were refused above, which leaves one or two.
        return points.size() <= 2 && text.empty();
    case Tool::text:
        return points.size() == 1 && !text.empty() && isPlainText(text);
    }
    // Reached when `tool` holds a number that names none of the cases.
    return false;
}

} // namespace tovi
