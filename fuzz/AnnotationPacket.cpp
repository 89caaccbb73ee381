// Peer bytes as an annotation message. A decoded packet must re-encode and decode to itself, and
// applying it (or taking it as a snapshot) keeps the drawing within its limits and valid.
#include <cstdint>

#include "tovi/annotation/ToviAnnotations.h"

using namespace tovi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto packet = Wire::decode<ToviAnnotationPacket>(ByteView(data, size));
    if (!packet) return 0;
    const auto again = Wire::encode(*packet);
    if (again.empty()) __builtin_trap();
    const auto back = Wire::decode<ToviAnnotationPacket>(again);
    if (!back || !(*back == *packet)) __builtin_trap();

    auto state = [&] {
        if (const auto* snapshot = std::get_if<ToviAnnotationPacket::Snapshot>(&packet->value)) {
            if (auto taken = ToviAnnotations::fromSnapshot(*snapshot)) return *taken;
        }
        return ToviAnnotations{};
    }();
    // Address the packet's own session so that it reaches the marks.
    std::visit([&](const auto& item) { state.session = item.session; }, packet->value);
    state.apply(*packet);
    if (state.marks.size() > ToviAnnotations::markLimit) __builtin_trap();
    for (const auto& mark : state.marks)
        if (!mark.isValid()) __builtin_trap();
    return 0;
}
