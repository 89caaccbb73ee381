#include "tovi/session/Hello.h"

#include <array>

#include <unistd.h>

#include "BuildInfo.h"
#include "tovi/session/OrrelProtocol.h"

namespace tovi {
namespace {

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

} // namespace

std::optional<std::string> Hello::deviceName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
    return nonEmpty(name.data());
}

Hello Hello::forThisDevice() {
    return {nonEmpty(TOVI_APP_VERSION), nonEmpty(TOVI_APP_BUILD), OrrelProtocol::current, deviceName()};
}

const Bytes& Hello::payload() {
    static const Bytes encoded = Wire::encode(forThisDevice());
    return encoded;
}

} // namespace tovi
