/*
 * Runs one side of a call: local captures become frames to the peer, and received frames drive the
 * speaker, the picture and the camera movie. Work from permission, capture and movie callbacks is
 * posted to the main scheduler and finds the call through weak pointers, so it does nothing once
 * the call is gone. Each change goes through set, and publish then tells the observer once per
 * batch. epoch_ names the current session, and reset replaces it so that late answers are
 * recognised.
 */
#include "tovi/media/ToviCall.h"

#include <algorithm>

namespace tovi {

std::shared_ptr<ToviCall> ToviCall::create(Scheduler& main, Send send, ToviCallMedia media) {
    return std::make_shared<ToviCall>(main, std::move(send), std::move(media));
}

ToviCallFactory ToviCall::factory(Scheduler& main, ToviCallMedia media) {
    // Each call gets its own copy of media, but main is held by reference and must outlive the
    // factory and its calls.
    return [&main, media = std::move(media)](std::function<void(Bytes)> sendFrame) -> std::shared_ptr<ToviCallEndpoint> {
        return create(main, std::move(sendFrame), media);
    };
}

ToviCall::ToviCall(Scheduler& main, Send send, ToviCallMedia media)
    : main_(main), send_(std::move(send)), media_(std::move(media)), epoch_(Uuid::random()) {
    // toggle calls permission without a null check and relies on this default.
    if (!media_.permission) media_.permission = std::make_shared<ToviGrantedCapturePermission>();
}

// Sends no frame and does not finish a movie; an unfinished one is discarded with its work folder.
ToviCall::~ToviCall() {
    if (microphone_) microphone_->stop();
    if (video_) video_->stop();
    if (speaker_) speaker_->stop();
}

// Marks a change even when the new value equals the old one.
template <typename T, typename V>
void ToviCall::set(T& field, V&& value) {
    field = std::forward<V>(value);
    changed_ = true;
}

void ToviCall::publish() {
    if (!changed_) return;
    // Cleared before the observer runs, so a change made inside it is still published.
    changed_ = false;
    if (observer_) observer_();
}

void ToviCall::sendFrame(CallFrameType type, ByteView payload) {
    if (send_) send_(CallFrame::make(type, payload));
}

void ToviCall::join() {
    set(state_.joined, true);
    set(state_.problem, std::string());
    // join must go first: the receiver ignores recordable until it has seen the peer join.
    sendFrame(CallFrameType::join);
    sendFrame(CallFrameType::recordable);
    publish();
}

void ToviCall::leave() {
    if (state_.joined) sendFrame(CallFrameType::leave);
    reset();
    set(state_.joined, false);
    set(state_.peerJoined, false);
    publish();
}

// Ends the call like leave, but sends the peer nothing.
void ToviCall::close() {
    reset();
    set(state_.joined, false);
    set(state_.peerJoined, false);
    publish();
}

// Returns the session to idle without sending frames. It leaves joined and peerJoined to the
// callers, which differ in what they tell the peer.
void ToviCall::reset() {
    finishMovie(false);
    set(state_.supportsCameraRecording, false);
    set(state_.peerRecordingCamera, false);
    // A permission answer asked for under the old value is now ignored, and so is a recordCamera
    // call that carries it.
    epoch_ = Uuid::random();
    for (auto* capture : {&microphone_, &video_}) {
        if (*capture) (*capture)->stop();
        capture->reset();
    }
    if (speaker_) speaker_->stop();
    speaker_.reset();
    set(state_.picture, std::nullopt);
    set(state_.mic, false);
    set(state_.camera, false);
    // Acknowledgements still owed to the old session must not hold back the next one.
    voicePending_ = 0;
    videoPending_ = false;
}

void ToviCall::finishMovie(bool notify) {
    if (!movie_) return;
    // Emptying movie_ first makes a second call a no-op.
    auto movie = std::move(movie_);
    // Tested before recordingCamera is cleared below, so the peer hears recordingOff only if the
    // recording had really begun.
    if (notify && state_.recordingCamera && state_.joined && state_.peerJoined) sendFrame(CallFrameType::recordingOff);
    set(state_.recordingCamera, false);
    set(state_.savingCameraMovie, true);
    std::weak_ptr<ToviCall> weak = weak_from_this();
    Scheduler& main = main_;
    movie->finish([weak, &main](ToviMediaResult<std::filesystem::path> result) {
        // savingCameraMovie stays true until this task runs, which keeps recordCamera from
        // starting another movie meanwhile.
        main.post([weak, result = std::move(result)] {
            const auto self = weak.lock();
            if (!self) return;
            self->set(self->state_.savingCameraMovie, false);
            if (const auto* url = std::get_if<std::filesystem::path>(&result))
                self->set(self->state_.cameraMovieName, url->filename().string());
            else
                self->set(self->state_.problem, std::get<ToviMediaError>(result).description);
            self->publish();
        });
    });
}

// Switching off happens at once; switching on only asks for permission and continues in
// permissionAnswered.
void ToviCall::toggle(Source source) {
    if (!connected()) return;
    if (source == Source::camera && state_.camera) {
        set(state_.camera, false);
        set(state_.peerRecordingCamera, false);
        if (video_) video_->stop();
        video_.reset();
        // The peer removes its picture on this frame. The microphone has no such frame; its voice
        // just ends.
        sendFrame(CallFrameType::cameraOff);
        publish();
        return;
    }
    if (source == Source::microphone && state_.mic) {
        set(state_.mic, false);
        if (microphone_) microphone_->stop();
        microphone_.reset();
        publish();
        return;
    }
    const Uuid asked = epoch_;
    std::weak_ptr<ToviCall> weak = weak_from_this();
    Scheduler& main = main_;
    const auto kind = source == Source::camera ? CallMediaKind::video : CallMediaKind::audio;
    media_.permission->request(kind, [weak, &main, source, asked](bool granted) {
        main.post([weak, source, asked, granted] {
            if (const auto self = weak.lock()) self->permissionAnswered(source, asked, granted);
        });
    });
}

void ToviCall::permissionAnswered(Source source, const Uuid& asked, bool granted) {
    // The user may have left, or left and joined again, while the question was open.
    if (epoch_ != asked || !connected()) return;
    const bool camera = source == Source::camera;
    if (!granted) {
        set(state_.problem, std::string(camera ? ToviCallText::cameraRefused : ToviCallText::microphoneRefused));
        publish();
        return;
    }
    // Two quick toggles can ask twice; the second answer finds the device on and stops here.
    if (camera ? state_.camera : state_.mic) return;
    const auto kind = camera ? CallMediaKind::video : CallMediaKind::audio;
    auto device = media_.devices ? media_.devices(kind) : nullptr;
    auto capture = std::make_shared<CallCapture>(kind, std::move(device), media_.pictures,
                                                 media_.captureQueues ? media_.captureQueues() : nullptr);
    set(camera ? state_.camera : state_.mic, true);
    // Stored before start, because delivered and the failure callback accept only the capture held
    // here.
    captureFor(source) = capture;
    set(state_.problem, std::string());
    publish();

    std::weak_ptr<ToviCall> weak = weak_from_this();
    // Weak, so the capture's own callbacks do not keep it alive.
    std::weak_ptr<CallCapture> weakCapture = capture;
    Scheduler& main = main_;
    capture->start(
        [weak, weakCapture, &main, source](Bytes unit) {
            main.post([weak, weakCapture, source, unit = std::move(unit)]() mutable {
                const auto self = weak.lock();
                const auto capture = weakCapture.lock();
                if (self && capture) self->delivered(source, capture, std::move(unit));
            });
        },
        [weak, weakCapture, &main, source] {
            main.post([weak, weakCapture, source] {
                const auto self = weak.lock();
                const auto capture = weakCapture.lock();
                if (self && capture && self->captureFor(source) == capture) self->captureFailed(source);
            });
        });
}

void ToviCall::delivered(Source source, const std::shared_ptr<CallCapture>& capture, Bytes unit) {
    // The comparison drops units from a capture that was switched off and replaced while they
    // waited in the scheduler.
    if (!connected() || captureFor(source) != capture) return;
    if (source == Source::camera) {
        // One picture is in flight at a time; those captured before pictureAck arrives are
        // dropped, not queued.
        if (videoPending_) return;
        videoPending_ = true;
        sendFrame(CallFrameType::picture, unit);
    } else {
        // Voice allows several unacknowledged units. At the limit new ones are dropped, so a slow
        // link loses sound and does not build up delay.
        if (voicePending_ >= maxVoicePending) return;
        ++voicePending_;
        sendFrame(CallFrameType::voice, unit);
    }
}

void ToviCall::captureFailed(Source source) {
    // With the source still on, toggle takes its off branch. The problem is set afterwards so that
    // it describes the final state.
    toggle(source);
    set(state_.problem,
        std::string(source == Source::camera ? ToviCallText::cameraFailed : ToviCallText::microphoneFailed));
    publish();
}

// session must be the epoch the caller saw, so a request made for an earlier session does nothing.
// A picture is needed because it fixes the movie's size.
void ToviCall::recordCamera(const std::filesystem::path& folder, const Uuid& session) {
    if (session != epoch_ || !connected() || !state_.supportsCameraRecording || state_.savingCameraMovie || movie_ ||
        !state_.picture)
        return;
    auto created = ToviCameraMovie::create(*state_.picture, folder, uptime, media_.folderAccess);
    if (auto* error = std::get_if<ToviMediaError>(&created)) {
        finishMovie(false);
        set(state_.problem, error->description);
        publish();
        return;
    }
    movie_ = std::move(std::get<std::unique_ptr<ToviCameraMovie>>(created));
    set(state_.cameraMovieName, std::string());
    set(state_.problem, std::string());
    // The picture on show becomes the first frame. The peer hears recordingOn only after this has
    // worked.
    if (auto error = movie_->append(*state_.picture)) {
        finishMovie(false);
        set(state_.problem, error->description);
        publish();
        return;
    }
    set(state_.recordingCamera, true);
    sendFrame(CallFrameType::recordingOn);
    publish();
}

void ToviCall::stopRecordingCamera() {
    finishMovie(true);
    publish();
}

void ToviCall::receive(ByteView frame) {
    const auto type = CallFrame::accepted(frame);
    if (!type) return;
    // accepted refuses empty frames, so there is always a type byte to skip.
    const ByteView payload = frame.subspan(1);
    switch (*type) {
    case CallFrameType::join:
        set(state_.peerJoined, true);
        break;
    case CallFrameType::leave:
        // The peer leaving ends this side as well, and no leave is sent back.
        reset();
        set(state_.peerJoined, false);
        set(state_.joined, false);
        break;
    case CallFrameType::voice:
        if (!connected()) break;
        if (!speaker_) {
            auto made = CallSpeaker::create(main_, media_.speakers);
            if (auto* speaker = std::get_if<std::shared_ptr<CallSpeaker>>(&made)) speaker_ = std::move(*speaker);
            // Retried on every frame; its line never hides a newer problem (a camera that failed).
            else if (state_.problem.empty()) set(state_.problem, std::string(ToviCallText::speakerFailed));
        }
        if (speaker_) speaker_->play(payload);
        // Sent even without a speaker: the sender counts unacknowledged voice and would fall
        // silent at its limit.
        sendFrame(CallFrameType::voiceAck);
        break;
    case CallFrameType::picture: {
        if (!connected()) break;
        const Bytes copy(payload.begin(), payload.end());
        auto thumbnail = media_.pictures ? media_.pictures->thumbnail(copy, thumbnailSide) : std::nullopt;
        if (thumbnail && thumbnail->valid()) {
            set(state_.picture, std::move(*thumbnail));
            if (movie_) {
                if (auto error = movie_->append(*state_.picture)) {
                    finishMovie(true);
                    set(state_.problem, error->description);
                }
            }
        }
        // Sent even when the picture could not be decoded, since the sender holds back its next
        // picture until this arrives.
        sendFrame(CallFrameType::pictureAck);
        break;
    }
    case CallFrameType::cameraOff:
        finishMovie(true);
        set(state_.picture, std::nullopt);
        break;
    case CallFrameType::voiceAck:
        // An acknowledgement may arrive after reset zeroed the count, so it stops at 0.
        voicePending_ = std::max<std::int64_t>(voicePending_ - 1, 0);
        break;
    case CallFrameType::pictureAck:
        videoPending_ = false;
        break;
    case CallFrameType::recordable:
        if (state_.peerJoined) set(state_.supportsCameraRecording, true);
        break;
    case CallFrameType::recordingOn:
        if (connected() && state_.camera) set(state_.peerRecordingCamera, true);
        break;
    case CallFrameType::recordingOff:
        set(state_.peerRecordingCamera, false);
        break;
    }
    publish();
}

} // namespace tovi
