// The stream screen's shortcut bar: when it shows, the latched modifiers it shares with the key
// row and the picture's keyboard, and the chords it sends through the session's paced input.

#include "screens/stream/StreamScreenModel.h"

#include "ToviShortcutStore.h"
#include "input/KeyChord.h"
#include "input/surfaces/InputOverlay.h"
#include "session/StreamClient.h"

namespace tovi {

QObject* StreamScreenModel::shortcuts() const {
    return seams_.shortcuts ? seams_.shortcuts : &ToviShortcutStore::shared();
}

bool StreamScreenModel::shortcutBarShown() const {
    return client_ && client_->showsShortcutBar() && StreamLayout::isLandscape(kind_) &&
           activeKind() != "none" && !client_->viewOnly() && client_->hostAllowsRemoteInput() && !drawerOpen_ &&
           !settingsOpen_ && !overlayShown();
}

bool StreamScreenModel::showsShortcutBar() const { return client_ && client_->showsShortcutBar(); }

void StreamScreenModel::setShowsShortcutBar(bool on) {
    if (client_) client_->setShowsShortcutBar(on);
}

void StreamScreenModel::setLatched(int modifiers) {
    const KeyModifiers next{static_cast<std::uint64_t>(static_cast<unsigned>(modifiers))};
    if (next == latched_) return;
    latched_ = next;
    emit keysChanged();
}

void StreamScreenModel::pressShortcut(int usage, qulonglong modifiers) {
    if (usage < 0 || usage > 0xFFFF) return;
    const auto events = KeyChord::press(static_cast<std::uint16_t>(usage), KeyModifiers{modifiers} | latched_);
    if (client_) {
        client_->noteAction();
        if (overlay_) overlay_->invalidateTextContext();
        for (const auto& event : events) client_->sendInput(event);
    }
    setLatched(0);
}

} // namespace tovi
