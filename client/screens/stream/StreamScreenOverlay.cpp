// The stream screen's pairing overlay: when it opens, what it puts away first, and how it counts
// while shown (the session bar, the link line and the keyboard's takers read `overlayShown`).
#include "screens/stream/StreamScreenModel.h"

#include "connect/PairingFlows.h"
#include "screens/tour/StreamScreenTour.h"
#include "session/StreamClient.h"

namespace tovi {

void StreamScreenModel::putAwayForOverlay() {
    if (settingsOpen_) {
        settingsOpen_ = false;
        keyboardBeforeSettings_ = false;
    }
    drawerOpen_ = false;
    windowMenu_.reset();
    scaleOpen_ = false;
    askKeyboard(false);
}

void StreamScreenModel::openPairingOverlay() {
    putAwayForOverlay();
    if (cancelPairing_) cancelPairing_();
    else if (client_) client_->pairing().cancelPairing();
    pairingOverlay_ = true;
    screenStateChanged();
    emit sessionChanged();
}

// A link to confirm: a finished or failed pairing of an earlier presentation is left behind, one
// that works is shown as it goes.
void StreamScreenModel::openLinkOverlay() {
    putAwayForOverlay();
    if (!pairingOverlay_ && client_) {
        const auto& phase = client_->pairing().pairing();
        if (phase.isFailed() || phase.isPaired()) {
            if (pairingIdle_) pairingIdle_();
            else client_->pairing().pairingIdle();
        }
    }
    pairingOverlay_ = true;
    screenStateChanged();
    emit sessionChanged();
}

void StreamScreenModel::setPairingResets(std::function<void()> cancel, std::function<void()> idle) {
    cancelPairing_ = std::move(cancel);
    pairingIdle_ = std::move(idle);
}

void StreamScreenModel::closePairingOverlay() {
    if (!pairingOverlay_) return;
    pairingOverlay_ = false;
    screenStateChanged();
}

void StreamScreenModel::setLinkPending(bool pending) {
    if (pending == linkPending_) return;
    linkPending_ = pending;
    if (pending && screenShown_) return openLinkOverlay();
    screenStateChanged();
}

void StreamScreenModel::gone() {
    screenShown_ = false;
    tour_->screenGone();
    closePairingOverlay();
}

} // namespace tovi
