/*
 * Gives the pairing requirement as text for the TXT entry.
 */
#include "tovi/host/pairing/HomeDoorValue.h"

namespace tovi::HomeDoorTXT {

std::string value(bool requirePairing) {
    return requirePairing ? "1" : "0";
}

} // namespace tovi::HomeDoorTXT
