// Typed text into the address parser. An accepted address must read back to itself from its own
// display text, so what is shown is what is dialed.
#include <cstdint>
#include <variant>

#include "tovi/session/AddressParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = tovi::AddressParser::parse(text);
    if (const auto* address = std::get_if<tovi::ParsedAddress>(&result)) {
        const auto again = tovi::AddressParser::parse(address->text());
        const auto* back = std::get_if<tovi::ParsedAddress>(&again);
        if (!back || !(*back == *address)) __builtin_trap();
    }
    return 0;
}
