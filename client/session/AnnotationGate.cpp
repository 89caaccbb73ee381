/*
 * Sorts an event by the type it holds, then by its action, down flag or phase.
 */
#include "session/AnnotationGate.h"

namespace tovi::AnnotationGate {

bool passes(const InputEvent& event) {
    if (const auto* pointer = std::get_if<InputEvent::Pointer>(&event.value))
        return pointer->action == PointerAction::leftUp || pointer->action == PointerAction::rightUp;
    if (const auto* key = std::get_if<InputEvent::Key>(&event.value)) return !key->down;
    if (const auto* gesture = std::get_if<InputEvent::ScrollGesture>(&event.value))
        return gesture->phase == ScrollPhase::ended || gesture->phase == ScrollPhase::momentumEnded;
    // Any other kind of event ends here, so a newly added one is held back by default.
    return false;
}

} // namespace tovi::AnnotationGate
