/*
 * Sorts a problem into a group, then turns the group and the state of the card into the place
 * where its message appears. The two name functions give those enums as strings. Nothing is stored
 * between calls.
 */
#include "screens/pairing/ProblemPlace.h"

namespace tovi::ProblemPlace {

using Kind = PairingProblem::Kind;

Group group(Kind kind) {
    switch (kind) {
    case Kind::address:
    case Kind::zone:
    case Kind::nothingAnswered:
    case Kind::notOrrel:
    case Kind::localNetwork: return Group::address;
    case Kind::wrongCode:
    case Kind::stopped:
    case Kind::homeStopped:
    case Kind::homeExpired:
    case Kind::homeClosed:
    case Kind::codeLength:
    case Kind::codeTypo:
    case Kind::expired: return Group::code;
    // A kind without a case of its own lands here, and place() sends the general group to the
    // progress line.
    default: return Group::general;
    }
}

Place place(Group group, bool typedPath, bool sameNetworkAsk) {
    // Tested first because without a typed path neither field is a possible place, whatever the
    // group.
    if (!typedPath || group == Group::general) return Place::progressLine;
    if (group == Group::code) return Place::codeField;
    return sameNetworkAsk ? Place::progressLine : Place::addressField;
}

std::string_view groupName(Group group) {
    switch (group) {
    case Group::address: return "address";
    case Group::code: return "code";
    case Group::general: break;
    }
    // Standing after the switch, this also gives a value outside the enum a name.
    return "general";
}

std::string_view placeName(Place place) {
    switch (place) {
    case Place::addressField: return "address";
    case Place::codeField: return "code";
    case Place::progressLine: break;
    }
    return "progress";
}

} // namespace tovi::ProblemPlace
