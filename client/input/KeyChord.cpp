/*
 * Builds chords around a running modifier mask that grows with each modifier down and shrinks with
 * each up.
 */
#include "input/KeyChord.h"

namespace tovi::KeyChord {

std::vector<InputEvent> press(std::uint16_t usage, KeyModifiers with) {
    const auto keys = with.keys();
    std::vector<InputEvent> events;
    events.reserve(2 + 2 * keys.count);
    std::uint64_t pressed = 0;
    for (const auto& key : keys) {
        pressed |= key.flag;
        events.push_back(keyEvent(key.usage, true, pressed));
    }
    // The key carries the whole raw value, including bits such as caps lock that `pressed` lacks.
    events.push_back(keyEvent(usage, true, with.rawValue));
    events.push_back(keyEvent(usage, false, with.rawValue));
    auto ups = modifiersUp(with);
    events.insert(events.end(), ups.begin(), ups.end());
    return events;
}

std::vector<InputEvent> modifiersUp(KeyModifiers set) {
    const auto keys = set.keys();
    std::vector<InputEvent> events;
    events.reserve(keys.count);
    std::uint64_t mask = set.rawValue;
    for (std::size_t i = keys.count; i-- > 0;) {
        // The flag is cleared before the event is built: for control and shift, shift's up still
        // carries control, and control's up carries neither.
        mask &= ~keys.items[i].flag;
        events.push_back(keyEvent(keys.items[i].usage, false, mask));
    }
    return events;
}

const std::vector<InputEvent>& spotlight() {
    static const std::vector<InputEvent> events = press(44, KeyModifiers::command);
    return events;
}

} // namespace tovi::KeyChord
