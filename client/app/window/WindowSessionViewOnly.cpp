// The window session's view-only tools menu: its entries from the session's state, and what
// choosing one does.
#include "WindowSession.h"

#include "markup/MarkupModel.h"
#include "screens/stream/ViewOnlyTools.h"
#include "session/SessionServices.h"
#include "session/StreamClient.h"

namespace tovi {

// Collects the state of the client, the sound and the recording into one snapshot and lets
// ViewOnlyTools turn it into entries. The menu holds no state of its own, so it must be asked for
// again after a change.
QVariantList WindowSession::viewOnlyTools() const {
    ViewOnlyTools::State state;
    state.showsConnectionStats = client_->showsConnectionStats();
    state.actualPixels = client_->actualPixels();
    state.hostSharesAudio = services_->sound->hostSharesAudio();
    state.playsHostAudio = services_->sound->playsHostAudio();
    state.supportsMotionColor = client_->supportsMotionColor();
    state.supportsHDR = client_->supportsHDR();
    state.supportsFullColor = client_->supportsFullColor();
    state.fullColor = client_->fullColor();
    // Screenshots and the recorder are offered unconditionally here, while the other fields follow
    // the session.
    state.screenshots = true;
    state.recorder = true;
    state.recording = services_->recording->recording();
    state.capturedMovie = services_->recording->capturedMovie().has_value();
    QVariantList out;
    for (const auto& entry : ViewOnlyTools::entries(state)) {
        out.push_back(QVariantMap{{"action", QString::fromStdString(entry.action)},
                                  {"title", QString::fromStdString(entry.title)},
                                  {"checkable", entry.checkable},
                                  {"checked", entry.checked},
                                  {"enabled", entry.enabled}});
    }
    return out;
}

// The toggles read the present value and set its opposite, so the result depends on the state at
// the time of the choice and not on the check mark the menu showed. An unknown action does
// nothing.
void WindowSession::viewOnlyTool(const QString& action) {
    if (action == "stats") return client_->setShowsConnectionStats(!client_->showsConnectionStats());
    if (action == "actualPixels") return client_->setActualPixels(!client_->actualPixels());
    if (action == "audio") return services_->sound->listenToHost(!services_->sound->playsHostAudio());
    // The cast drops the snapshot's result on purpose, as this method returns nothing.
    if (action == "screenshot") return static_cast<void>(markup_->takeSnapshot(false));
    if (action == "fullColor") return client_->setFullColor(!client_->fullColor());
    // While a captured movie is still held, choosing the recording entry has no effect, so a new
    // recording can't start over it.
    if (action == "recording" && !services_->recording->capturedMovie()) services_->recording->toggleRecording();
}

} // namespace tovi
