/*
 * Runs two independent streams: the Mac's sound into a local player, and this device's microphone
 * to the Mac. Switching either one updates the local state, tells the Mac the outcome and then
 * calls `changed`. The Mac's own messages can switch listening off through the same method the
 * user's switch uses. Microphone callbacks are posted to the main thread and carry a run number,
 * so those of an ended capture are recognised.
 */
#include "session/HostSound.h"

namespace tovi {

using K = StreamMessageKind;

void HostSound::listenToHost(bool on) {
    // Asking to listen before the Mac has offered its sound counts as off.
    playsHostAudio_ = on && hostSharesAudio_;
    audioError_.reset();
    if (playsHostAudio_) {
        auto player = player_ ? player_ : devices_.player();
        std::optional<ToviMediaError> failure;
        if (!player) audioError_ = std::string(noPlayer);
        else failure = player->prepare();
        if (!player || failure) {
            if (player) player->stop();
            player_.reset();
            playsHostAudio_ = false;
            if (failure) audioError_ = failure->description;
        } else {
            player_ = std::move(player);
        }
    } else if (player_) {
        player_->stop();
        player_.reset();
    }
    // Sends what was achieved, not what was asked: a player that failed to prepare reports 0.
    port_.sendByte(K::toviAudioState, playsHostAudio_);
    const auto& values = host_.values();
    if (values.supportsHostMute) {
        // Turning off lifts the mute only if the Mac reports itself muted.
        if (playsHostAudio_ && devices_.autoMuteHostWhenListening()) port_.sendByte(K::toviHostMute, true);
        else if (!playsHostAudio_ && values.hostAudioMuted) port_.sendByte(K::toviHostMute, false);
    }
    changed();
}

void HostSound::setRemoteMic(bool on) {
    if (!on) {
        // Off always ends the capture and tells the Mac, so the microphone never stays lent.
        remoteMicError_.reset();
        stopMic(true);
        host_.values().remoteMicActive = false;
        host_.changed();
        port_.sendByte(K::toviMicState, false);
        changed();
        return;
    }
    const auto& values = host_.values();
    if (!port_.connected() || !values.supportsRemoteMic || port_.viewOnly() || !port_.hostAllowsRemoteInput()) return;
    remoteMicError_.reset();
    // Without a target device on the Mac the sound would have nowhere to go, so the capture is not
    // started.
    if (!values.remoteMicTargetDevice) {
        remoteMicError_ = std::string(noVirtualInput);
        changed();
        return;
    }
    if (!mic_) mic_ = devices_.microphone();
    if (!mic_) {
        remoteMicError_ = std::string(noMicrophone);
        changed();
        return;
    }
    port_.sendByte(K::toviMicState, true);
    // A capture that runs ignores a second start and keeps its first callbacks: they stay valid.
    if (!capturing_) ++captureRun_;
    const auto run = captureRun_;
    capturing_ = true;
    std::weak_ptr<HostSound> weak = weak_from_this();
    auto main = port_.main;
    mic_->start(
        [main, weak, run](Bytes chunk) {
            main->post([weak, run, chunk = std::move(chunk)]() mutable {
                auto self = weak.lock();
                // Chunks can still be queued when a capture ends. If the first run is 1, stopping
                // makes it 2 and the next start 3, so a late chunk of run 1 matches neither and is
                // dropped.
                if (self && self->capturing_ && self->captureRun_ == run && self->port_.connected())
                    self->port_.send(K::toviMicPCM, std::move(chunk));
            });
        },
        [main, weak, run](std::string text) {
            main->post([weak, run, text = std::move(text)] {
                auto self = weak.lock();
                if (!self || self->captureRun_ != run) return;
                self->remoteMicError_ = text;
                self->host_.values().remoteMicActive = false;
                self->host_.changed();
                // The microphone object is kept after a failure, so the next switch-on can use it
                // again.
                self->stopMic(false);
                self->port_.sendByte(K::toviMicState, false);
                self->changed();
            });
        });
    changed();
}

void HostSound::stopMic(bool drop) {
    if (mic_ && capturing_) mic_->stop();
    capturing_ = false;
    ++captureRun_;
    if (drop) mic_.reset();
}

void HostSound::audioState(const Bytes& payload) {
    // Only 1 means "sending". Once the Mac has offered its sound the rows stay for the session:
    // anything else is "not sending now" (the answer to this device's own 0, or the Mac
    // pausing), so listening stops here but can be switched on again.
    const bool sending = payload.size() == 1 && payload[0] == 1;
    if (sending) hostSharesAudio_ = true;
    changed();
    // The Mac's answer to our own 0 finds `playsHostAudio_` already false, so no further 0 is sent
    // and the exchange ends.
    if (!sending && playsHostAudio_) listenToHost(false);
}

void HostSound::audioPCM(const Bytes& payload) {
    if (!playsHostAudio_ || !player_) return;
    if (auto failure = player_->play(payload)) {
        listenToHost(false);
        // Set after `listenToHost(false)`, which clears the error.
        audioError_ = failure->description;
        changed();
    }
}

void HostSound::micUnavailable() {
    stopMic(true);
    changed();
}

void HostSound::inputGatesChanged() {
    // A running capture must end as soon as the session turns view-only or the Mac withdraws
    // remote input, since `setRemoteMic` tests both only at the start.
    if (capturing_ && (port_.viewOnly() || !port_.hostAllowsRemoteInput())) setRemoteMic(false);
}

void HostSound::tornDown() {
    // Stops the player directly instead of through `listenToHost(false)`, which would send
    // messages for a session that is ending.
    if (player_) player_->stop();
    player_.reset();
    playsHostAudio_ = false;
    hostSharesAudio_ = false;
    audioError_.reset();
    remoteMicError_.reset();
    stopMic(true);
    changed();
}

} // namespace tovi
