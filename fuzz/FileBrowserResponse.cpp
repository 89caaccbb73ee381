// Peer bytes as a file-browser answer from the Mac. A decoded answer must re-encode and decode to
// itself (NaN cannot arrive from JSON, so the comparison is exact).
#include <cstdint>

#include "tovi/files/ToviFileBrowserResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovi::ByteView bytes(data, size);
    const auto response = tovi::Wire::decode<tovi::ToviFileBrowserResponse>(bytes);
    if (!response) return 0;
    const auto again = tovi::Wire::encode(*response);
    if (again.empty()) __builtin_trap();
    const auto back = tovi::Wire::decode<tovi::ToviFileBrowserResponse>(again);
    if (!back || !(*back == *response)) __builtin_trap();
    return 0;
}
