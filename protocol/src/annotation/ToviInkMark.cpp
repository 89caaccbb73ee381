/*
 * Reads and writes ink points as two-number JSON arrays and decides which marks are acceptable.
 */
#include "tovi/annotation/ToviInkMark.h"

#include <cstdint>

#include "core/UnicodeText.h"

namespace tovi {

bool WireCodec<ToviInkPoint>::write(Json& out, const ToviInkPoint& point) {
    Json x;
    Json y;
    // out is assigned only after both numbers are written, so a failure leaves it untouched.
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

} // namespace

// Every tool needs between one and pointLimit points, each inside the unit square; the tool then
// decides about count and text.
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
        return points.size() <= 2 && text.empty();
    case Tool::text:
        return points.size() == 1 && !text.empty() && unicode::hasNoControlOrFormat(text);
    }
    // Reached only when tool holds a value that matches no case above, which is refused.
    return false;
}

} // namespace tovi
