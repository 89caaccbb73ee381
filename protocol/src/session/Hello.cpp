/*
 * Describes this program and computer as a Hello and keeps its encoded form; an empty version or
 * build becomes a missing value.
 */
#include "tovi/session/Hello.h"

#include "BuildInfo.h"
#include "tovi/session/DeviceName.h"
#include "tovi/session/OrrelProtocol.h"

namespace tovi {
namespace {

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

} // namespace

Hello Hello::forThisDevice() {
    return {nonEmpty(TOVI_APP_VERSION), nonEmpty(TOVI_APP_BUILD), OrrelProtocol::current, DeviceName::thisComputer()};
}

const Bytes& Hello::payload() {
    // Encoded on the first call and shared by later ones.
    static const Bytes encoded = Wire::encode(forThisDevice());
    return encoded;
}

} // namespace tovi
