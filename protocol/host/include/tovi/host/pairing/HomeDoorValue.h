#pragma once

// The host's side of the door TXT entry (read by HomeDoorTXT.h).

#include <string>

#include "tovi/pairing/HomeDoorTXT.h"

namespace tovi::HomeDoorTXT {

// "1" when pairing is required, "0" when not.
std::string value(bool requirePairing);

} // namespace tovi::HomeDoorTXT
