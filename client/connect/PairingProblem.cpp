/*
 * Turns a pairing failure into the sentence shown to the person, and a pairing phase into one
 * diagnostic line. The problem's kind picks the sentence, and its text is spliced in as a name, an
 * address or a ready-made message. The phase's description hands a failure on to the same sentence
 * builder, so screens and diagnostics read alike.
 */
#include "PairingProblem.h"

namespace tovi {
namespace {

// The menu item's label, shared because several sentences quote it and must agree with each other.
constexpr const char* pairOnMac = "Pair iPhone or iPad\u2026";

} // namespace

std::string PairingProblem::message() const {
    const std::string& x = text;
    // Shared by homeStopped and homeClosed. It ends in "then tap ", so a case using it has to
    // append the name and " again.": with the text "Studio" the tail reads "then tap Studio
    // again."
    const std::string menu = std::string("On the Mac, choose ") + pairOnMac + " in the Velnor Tovi menu, then tap ";
    switch (kind) {
    case Kind::wrongCode:
        // The no-break space keeps the number and its noun on one line. A count of 1 gives "1 try
        // left.", while 0 and 2 give "0 tries left." and "2 tries left."
        return "That code didn\u2019t work. Check the code on your Mac. " + std::to_string(tries) + "\u00A0" +
               (tries == 1 ? "try" : "tries") + " left.";
    case Kind::notPairing:
        return x + " isn\u2019t pairing right now. On your Mac, choose " + pairOnMac + " first.";
    case Kind::stopped:
        return x + " stopped pairing after too many wrong codes. Choose " + pairOnMac + " on your Mac for a new code.";
    case Kind::proofFailed:
        return "Pairing didn\u2019t finish: the Mac at " + x +
               " couldn\u2019t show it knows the code. Pair from the same network as your Mac, or scan the code instead.";
    case Kind::nothingAnswered:
        return "Nothing answered at " + x + ". Check the address, and that Velnor Tovi is open on your Mac.";
    case Kind::notOrrel:
        return "Something answered at " + x + ", but it isn\u2019t Velnor Tovi, or its Velnor Tovi is too old to pair.";
    case Kind::localNetwork:
        return "To reach " + x + ", allow Local Network for Velnor Tovi in Settings.";
    case Kind::noKey:
        return "This computer couldn\u2019t make its key (" + x + ").";
    case Kind::homeStopped:
        return x + " stopped pairing after too many wrong codes. " + menu + x + " again.";
    case Kind::homeExpired:
        return "That code expired. Tap " + x + " for a new one.";
    case Kind::homeClosed:
        return "That code no longer works. " + menu + x + " again.";
    case Kind::homeProofFailed:
        return "Pairing didn\u2019t finish: " + x + " couldn\u2019t show it knows the code. Tap it to try again.";
    case Kind::homeNoAnswer:
        return x + " didn\u2019t answer. Check that Velnor Tovi is open on it, then tap it again.";
    case Kind::proofFailedOverStream:
        return "Pairing didn\u2019t finish: " + x + " couldn\u2019t show it knows the code.";
    case Kind::noAnswerOverStream:
        return x + " didn\u2019t answer. Try again.";
    // Here the text is already a whole message, so nothing is added around it.
    case Kind::macSaid:
        return x;
    case Kind::address:
        // The same hint as the address field's own check.
        return "That doesn\u2019t look like an address. Try 100.101.102.103 or my-mac.example.com.";
    case Kind::zone:
        return "Remove the part after %: it only works on this network.";
    case Kind::codeLength:
        return "A code has 12 digits.";
    case Kind::codeTypo:
        return "That code has a typo. Check it against your Mac.";
    case Kind::expired:
        return std::string("This code expired. Choose ") + pairOnMac + " on your Mac for a new one.";
    case Kind::notALink:
        return "That\u2019s not a Velnor Tovi code.";
    }
    // Reached by a kind without a case above. Leaving out a default lets a compiler that checks
    // enum switches point at a newly added kind.
    return {};
}

std::string PairingPhase::describe() const {
    // get_if yields null unless the variant holds that type, so at most one test succeeds and idle
    // is what remains.
    if (const auto* w = std::get_if<Working>(&value)) return w->line;
    if (const auto* f = std::get_if<Failed>(&value)) return f->problem.message();
    if (const auto* p = std::get_if<Paired>(&value)) return "paired with " + p->name;
    return "idle";
}

} // namespace tovi
