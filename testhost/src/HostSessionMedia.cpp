// HostSession's pictures, stream modes, sound and clipboard.

#include <algorithm>
#include <cmath>
#include <fstream>

#include "testhost/HostSession.h"
#include "tovi/color/ToviClipboardImage.h"
#include "tovi/host/settings/ClipboardHostPolicy.h"
#include "tovi/media/ToviMicFormat.h"
#include "tovi/media/ToviMicState.h"

namespace tovi::testhost {
namespace {

// Rounds to the nearest whole number, then clears the lowest bit so the result is even, and never
// goes below 16: 1081.2 becomes 1080, and 5 becomes 4 and then 16.
int even(double value) {
    return std::max(16, static_cast<int>(std::lround(value)) & ~1);
}

} // namespace

// Works out the encoder settings from source, viewport, limits and profile, then moves the session
// to the matching stream. Callers change profile_ first and then call this. Repeated calls are
// cheap, because an unchanged key returns early.
void HostSession::applyPicture() {
    if (!greeted_) return;
    const auto& o = context_.options;
    double width = o.width, height = o.height;
    // A window source replaces the configured size with its own; if the desktop no longer knows
    // the window, the configured size stays.
    if (const auto id = active_.windowID()) {
        if (const auto* window = desktop_.window(*id)) {
            width = static_cast<double>(window->width);
            height = static_cast<double>(window->height);
        }
    }
    // Never larger than the source, never larger than the viewport's pixels; aspect kept.
    if (viewport_ && viewport_->width > 0 && viewport_->height > 0) {
        // A missing, zero or negative scale counts as 1.
        const double scale = viewport_->scale && *viewport_->scale > 0 ? *viewport_->scale : 1.0;
        // One factor for both sides keeps the aspect. A 2560x1440 source in an 800x600 viewport at
        // scale 2 gives ratios 0.625 and 0.833, so the picture becomes 1600x900. The 1.0 prevents
        // enlarging.
        const double fit = std::min({1.0, viewport_->width * scale / width, viewport_->height * scale / height});
        if (std::isfinite(fit) && fit > 0) {
            width *= fit;
            height *= fit;
        }
    }
    std::int64_t fps = settings_.maxFPS;
    if (viewport_ && viewport_->fps && *viewport_->fps > 0) fps = std::min(fps, *viewport_->fps);
    // This comes after the client's limits on purpose and overrides them; only the clamp to 1..240
    // below still applies.
    if (o.streamFile) fps = o.streamRate; // a recording plays at its own rate
    const EncoderSettings wanted{even(width), even(height), static_cast<int>(std::clamp<std::int64_t>(fps, 1, 240)),
                                 settings_.bitrate, profile_};
    // Stored before the early returns, so picture_ is current even when nothing is being watched.
    picture_ = wanted;
    if (active_ == StreamSource::none() || !context_.pictures) {
        watching_.reset();
        return;
    }
    // Settings and window together identify a stream; 0 stands for a source without a window.
    const PictureKey key{wanted, active_.windowID().value_or(0)};
    if (watching_ && watching_->key() == key) return;
    // The callbacks hold the session weakly, so a stream cannot keep it alive, and a call that
    // comes after its end does nothing.
    std::weak_ptr<HostSession> weak = weak_from_this();
    PictureStreams::Delivery delivery;
    delivery.picture = [weak](StreamPicture picture) {
        if (const auto self = weak.lock()) self->sendPicture(std::move(picture));
    };
    delivery.ready = [weak] {
        const auto self = weak.lock();
        return self && self->takesPictures();
    };
    delivery.failed = [weak](const std::string& error) {
        if (const auto self = weak.lock()) {
            self->context_.print("connection " + std::to_string(self->peer_.connection) + ": no encoder: " + error);
            self->modeFailed();
        }
    };
    watching_.reset(); // leave the old stream first: the last watcher ends it
    watching_ = context_.pictures->watch(key, std::move(delivery));
}

// The gate for both pictures and sound. Once more than maxQueuedBytes wait on the link, new media
// is dropped instead of adding delay.
bool HostSession::takesPictures() const {
    return !ended_ && !silent_ && link_ && link_->queuedBytes() <= maxQueuedBytes;
}

void HostSession::sendPicture(StreamPicture picture) {
    if (!takesPictures() || !watching_) return;
    // True means the colour mode has taken this picture, even if no colour frame came out of it,
    // so no HEVC frame slips in between.
    if (sendColorPicture(picture)) return;
    // Taken from the watched stream's key, not from profile_, so the message kind matches how the
    // picture was encoded.
    const bool motion = watching_->key().settings.profile == StreamProfile::main444;
    if (picture.sets) {
        // Sets the compact form cannot hold leave the picture undecodable: drop both.
        auto sets = picture.sets->encoded();
        if (sets.empty()) {
            context_.print("connection " + std::to_string(peer_.connection) + ": parameter sets too large to send");
            return;
        }
        // The sets leave before their frame, since the decoder needs them to read it.
        send(motion ? StreamMessageKind::toviMotionSets : StreamMessageKind::parameterSets, std::move(sets));
    }
    // Tested again because send() has run since the first check and link_ is dereferenced below.
    if (ended_ || silent_ || !link_) return;
    StreamMessage message{motion ? StreamMessageKind::toviMotionFrame : StreamMessageKind::frame, picture.capturedAt, picture.picture.isKeyframe,
                          std::move(picture.picture.payload)};
    auto frame = message.serialized();
    if (!frame.empty()) link_->write(std::move(frame));
}

// HDR and motion share the single profile_, so at most one runs. Any wanted profile other than
// main444 counts as HDR.
void HostSession::requestMode(StreamProfile wanted, bool on) {
    const bool isHDR = wanted != StreamProfile::main444;
    // A refusal is answered with state 2 for the mode asked for, and the stream falls back to the
    // main profile.
    if (on && context_.options.refuseVideoModes) {
        context_.print("connection " + std::to_string(peer_.connection) + ": refusing " + (isHDR ? "HDR" : "motion"));
        profile_ = StreamProfile::main;
        sendModeStates(isHDR ? std::optional<std::uint8_t>(2) : std::nullopt,
                       isHDR ? std::nullopt : std::optional<std::uint8_t>(2));
        applyPicture();
        return;
    }
    const auto before = profile_;
    if (on) {
        profile_ = wanted;
    } else if ((profile_ == StreamProfile::main444) != isHDR) {
        // Reached only if the request does not concern the other mode: switching HDR off while
        // main444 runs leaves profile_ alone.
        profile_ = StreamProfile::main; // turning off the mode that runs
    }
    // The mode turned on replaces the other one, which is reported off.
    const bool hdrOn = profile_ == StreamProfile::main10PQ || profile_ == StreamProfile::main10HLG;
    const bool motionOn = profile_ == StreamProfile::main444;
    const bool wasHDR = before == StreamProfile::main10PQ || before == StreamProfile::main10HLG;
    // The mode asked for is always answered, the other only if it changed. Motion switched on
    // during main10PQ sends HDR 0 and motion 1.
    sendModeStates(isHDR || wasHDR != hdrOn ? std::optional<std::uint8_t>(hdrOn) : std::nullopt,
                   !isHDR || (before == StreamProfile::main444) != motionOn ? std::optional<std::uint8_t>(motionOn)
                                                                           : std::nullopt);
    applyPicture();
}

void HostSession::sendModeStates(std::optional<std::uint8_t> hdr, std::optional<std::uint8_t> motion) {
    if (hdr) send(StreamMessageKind::toviHDRState, Bytes{*hdr});
    if (motion) send(StreamMessageKind::toviMotionColor, Bytes{*motion});
}

void HostSession::modeFailed() {
    // The main profile has nothing to fall back to; returning here also keeps a failing encoder
    // from being retried endlessly.
    if (profile_ == StreamProfile::main) return;
    const bool isHDR = profile_ != StreamProfile::main444;
    profile_ = StreamProfile::main;
    sendModeStates(isHDR ? std::optional<std::uint8_t>(2) : std::nullopt,
                   isHDR ? std::nullopt : std::optional<std::uint8_t>(2));
    applyPicture();
}

void HostSession::listen(bool on) {
    // Refused before the timer is touched, so no sound starts.
    if (on && context_.options.noSound) return send(StreamMessageKind::toviAudioState, Bytes{2});
    send(StreamMessageKind::toviAudioState, Bytes{static_cast<std::uint8_t>(on ? 1 : 0)});
    if (!on && soundTimer_) {
        context_.queue->cancel(soundTimer_);
        soundTimer_ = 0;
    }
    // A repeated request is answered again but does not start a second chain of packets.
    if (on && !soundTimer_) nextSound();
}

void HostSession::nextSound() {
    // The timer that led here has fired, so its id is cleared; listen() reads 0 as not running.
    soundTimer_ = 0;
    if (ended_) return;
    // Like pictures, sound is skipped rather than queued while the link is backed up.
    if (takesPictures()) send(StreamMessageKind::toviAudioPCM, sound_.next());
    std::weak_ptr<HostSession> weak = weak_from_this();
    // Waits as long as one packet lasts at 48000 frames a second; 960 frames, for example, would
    // mean 20 ms.
    soundTimer_ = context_.queue->after(Seconds(static_cast<double>(SineSound::framesPerPacket) / 48000.0), [weak] {
        if (const auto self = weak.lock()) self->nextSound();
    });
}

void HostSession::sendMicState(bool active) {
    send(StreamMessageKind::toviMicState,
         Wire::encode(ToviMicState{active ? ToviMicState::active : ToviMicState::idle, std::string(virtualInput)}));
}

void HostSession::keepMicrophone(ByteView payload) {
    const auto& file = context_.options.micFile;
    if (!file || !ToviMicFormat::validPacket(payload)) return;
    // Opened in append mode for each packet and closed at the end of the statement, so the file
    // grows packet by packet and earlier content stays.
    std::ofstream(*file, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
}

void HostSession::receiveClipboard(ByteView payload) {
    if (!context_.pasteboard) return;
    auto reception = ClipboardPolicy::hostReceives(payload, clipboardArrivals_, context_.queue->now().count());
    // The kept arrivals go into the next call, so the policy judges each message against the ones
    // before it.
    clipboardArrivals_ = std::move(reception.kept);
    const auto who = "connection " + std::to_string(peer_.connection) + ": ";
    std::visit(
        [&](const auto& ask) {
            using T = std::decay_t<decltype(ask)>;
            using F = ClipboardPolicy::FromDevice;
            if constexpr (std::is_same_v<T, F::Set>) {
                context_.pasteboard->fromDevice(peer_.connection, ask.text, Bytes(payload.begin(), payload.end()));
            } else if constexpr (std::is_same_v<T, F::Subscribe>) {
                std::weak_ptr<HostSession> weak = weak_from_this();
                context_.pasteboard->subscribe(peer_.connection, [weak](const Bytes& out) {
                    if (const auto self = weak.lock()) self->send(StreamMessageKind::clipboard, out);
                });
            } else if constexpr (std::is_same_v<T, F::Stop>) {
                context_.pasteboard->unsubscribe(peer_.connection);
            } else {
                // The remaining alternative is a refusal; it is only logged, and the pasteboard
                // stays untouched.
                context_.print(who + "clipboard message refused (" +
                               std::string(ClipboardPolicy::wireNames(ask.reason)[static_cast<std::size_t>(ask.reason)]) +
                               ")");
            }
        },
        reception.ask.value);
}

void HostSession::receiveClipboardImage(ByteView payload) {
    if (!context_.pasteboard || payload.empty()) return;
    const auto who = "connection " + std::to_string(peer_.connection) + ": ";
    // A single byte is a command, anything longer an image. Unknown commands are ignored.
    if (payload.size() == 1) {
        if (payload[0] == ToviClipboardImage::subscribeByte) {
            std::weak_ptr<HostSession> weak = weak_from_this();
            context_.pasteboard->subscribeImages(peer_.connection, [weak](const Bytes& out) {
                if (const auto self = weak.lock()) self->send(StreamMessageKind::toviClipboardImage, out);
            });
        } else if (payload[0] == ToviClipboardImage::unsubscribeByte) {
            context_.pasteboard->unsubscribeImages(peer_.connection);
        }
        return;
    }
    auto image = ToviClipboardImage::decode(payload, ToviClipboardImage::maxClientBytes);
    if (!image) {
        // Only picks the word for the log. The leading byte does not count towards the limit, and
        // the size is at least 2 here, so the subtraction cannot wrap.
        const bool tooLong = payload.size() - 1 > ToviClipboardImage::maxClientBytes;
        context_.print(who + "clipboard image refused (" + (tooLong ? "tooLong" : "undecodable") + ")");
        return;
    }
    // Logged before the hand-over, because the next line moves the image away.
    context_.print(who + "clipboard image of " + std::to_string(image->data.size()) + " bytes");
    context_.pasteboard->imageFromDevice(peer_.connection, std::move(*image), Bytes(payload.begin(), payload.end()));
}

} // namespace tovi::testhost
