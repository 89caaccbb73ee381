#pragma once

// Where a pairing problem shows on the add-a-Mac card: beside the field it is about, or in the
// progress line. A problem about the address goes to the progress line whenever no address field
// is shown (the scanner path, or an ask on the same network), so it is never shown nowhere.

#include <string_view>

#include "connect/PairingProblem.h"

namespace tovi::ProblemPlace {

enum class Group { address, code, general };
enum class Place { addressField, codeField, progressLine };

Group group(PairingProblem::Kind kind);
Place place(Group group, bool typedPath, bool sameNetworkAsk);
std::string_view groupName(Group group);
std::string_view placeName(Place place);

} // namespace tovi::ProblemPlace
