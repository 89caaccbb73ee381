// Peer bytes as a file-browser answer from the Mac. A decoded answer must re-encode and decode to
// itself (NaN cannot arrive from JSON, so the comparison is exact), and the codec's shortcut for
// long chunks must give the general codec's results both ways.
#include <cstdint>

#include "tovi/files/ToviFileBrowserResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovi::ByteView bytes(data, size);
    const auto response = tovi::ToviFileBrowserResponse::decode(bytes);
    if (response != tovi::Wire::decode<tovi::ToviFileBrowserResponse>(bytes)) __builtin_trap();
    if (!response) return 0;
    const auto again = response->encoded();
    if (again.empty() || again != tovi::Wire::encode(*response)) __builtin_trap();
    const auto back = tovi::ToviFileBrowserResponse::decode(again);
    if (!back || !(*back == *response)) __builtin_trap();
    return 0;
}
