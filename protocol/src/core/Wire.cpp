#include "tovi/core/Wire.h"

namespace tovi::Wire {

Json parse(ByteView bytes, bool& ok) {
    // No exceptions: invalid JSON or invalid UTF-8 yields a discarded value.
    Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    ok = !json.is_discarded();
    return json;
}

} // namespace tovi::Wire
