#pragma once

// What of the person's input still reaches the Mac while they draw annotations: only releases
// (pointer button lifts, key releases and the ends of scroll gestures), so nothing stays held
// down on the Mac; every press, move, scroll and text is held back. Pure.

#include "tovi/session/InputEvent.h"

namespace tovi::AnnotationGate {

bool passes(const InputEvent& event);

} // namespace tovi::AnnotationGate
