#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tovi/core/Bytes.h"
#include "tovi/media/CallCapture.h"
#include "tovi/media/CallFrame.h"
#include "tovi/media/CallMedia.h"
#include "tovi/media/CallSpeaker.h"
#include "tovi/core/Scheduler.h"
#include "tovi/media/ToviAudioOutput.h"
#include "tovi/media/ToviCallEndpoint.h"
#include "tovi/media/ToviCameraMovie.h"
#include "tovi/media/ToviImage.h"
#include "tovi/media/ToviPictureCoder.h"
#include "tovi/core/Uuid.h"

namespace tovi {

// What a call needs of the platform: its microphone and camera, JPEG coding, the capture
// permission and the sound output for the peer's voice.
struct ToviCallMedia {
    CallCaptureDeviceFactory devices;
    std::shared_ptr<ToviPictureCoder> pictures;
    std::shared_ptr<ToviCapturePermission> permission = std::make_shared<ToviGrantedCapturePermission>();
    ToviAudioOutputFactory speakers;
    // The queue of each new capture; by default each capture makes its own thread.
    std::function<std::shared_ptr<Scheduler>()> captureQueues;
    // Access to the folder a camera movie is recorded into.
    std::shared_ptr<SecurityScopedAccess> folderAccess = SecurityScopedAccess::system();
};

// A voice and camera call between the two ends of a file channel. It never touches a connection:
// each outgoing frame goes to `send`, each incoming frame comes in through `receive`; as the
// channel's call endpoint it is made by `factory` on the channel's first use. Flow control
// keeps the link from filling with media: at most six voice frames unacknowledged and one picture
// in flight; what comes beyond is dropped. Confined to its scheduler (the main thread).
class ToviCall final : public ToviCallEndpoint, public std::enable_shared_from_this<ToviCall> {
public:
    using Send = std::function<void(Bytes frame)>;
    enum class Source { microphone, camera };

    // Published state; every change is announced to the observer.
    struct State {
        bool joined = false;
        bool peerJoined = false;
        bool mic = false;
        bool camera = false;
        std::optional<ToviImage> picture; // the peer's latest picture, at most 640 on its long side
        std::string problem;
        bool supportsCameraRecording = false;
        bool recordingCamera = false;
        bool peerRecordingCamera = false;
        bool savingCameraMovie = false;
        std::string cameraMovieName;
    };

    static constexpr std::int64_t maxVoicePending = 6;
    static constexpr int thumbnailSide = 640;

    static std::shared_ptr<ToviCall> create(Scheduler& main, Send send, ToviCallMedia media);
    // What a file channel's owner installs: each channel gets a call of its own on `main`.
    static ToviCallFactory factory(Scheduler& main, ToviCallMedia media);
    // The call behind a channel's endpoint; null when there is none or it is not a ToviCall.
    static std::shared_ptr<ToviCall> from(const std::shared_ptr<ToviCallEndpoint>& endpoint) {
        return std::dynamic_pointer_cast<ToviCall>(endpoint);
    }
    ToviCall(Scheduler& main, Send send, ToviCallMedia media);
    ~ToviCall() override;

    void join();
    void leave();
    // Ends the call silently (the session ended or the channel was replaced).
    void close() override;
    // Switches a source on or off; only while connected.
    void toggle(Source source);
    // Records the peer's pictures into a movie in `folder`; `session` is the `sessionID` read when
    // the user asked, so a request from an earlier call does nothing.
    void recordCamera(const std::filesystem::path& folder, const Uuid& session);
    void stopRecordingCamera();
    void receive(ByteView frame) override;

    const State& state() const { return state_; }
    Uuid sessionID() const { return epoch_; }
    bool connected() const { return state_.joined && state_.peerJoined; }
    std::int64_t voicePending() const { return voicePending_; }
    bool videoPending() const { return videoPending_; }

    // Runs after every operation that changed the published state.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    template <typename T, typename V>
    void set(T& field, V&& value);
    void publish();
    void sendFrame(CallFrameType type, ByteView payload = {});
    void reset();
    void finishMovie(bool notify);
    void permissionAnswered(Source source, const Uuid& asked, bool granted);
    void delivered(Source source, const std::shared_ptr<CallCapture>& capture, Bytes unit);
    void captureFailed(Source source);
    std::shared_ptr<CallCapture>& captureFor(Source source) { return source == Source::camera ? video_ : microphone_; }

    Scheduler& main_;
    Send send_;
    ToviCallMedia media_;
    State state_;
    std::function<void()> observer_;
    bool changed_ = false;

    std::unique_ptr<ToviCameraMovie> movie_;
    std::shared_ptr<CallCapture> microphone_;
    std::shared_ptr<CallCapture> video_;
    std::shared_ptr<CallSpeaker> speaker_;
    std::int64_t voicePending_ = 0;
    bool videoPending_ = false;
    Uuid epoch_;
};

// Texts the call shows (its `problem`).
namespace ToviCallText {
inline constexpr const char* cameraRefused = "請在系統設定允許攝影機";
inline constexpr const char* microphoneRefused = "請在系統設定允許麥克風";
inline constexpr const char* cameraFailed = "無法開啟攝影機";
inline constexpr const char* microphoneFailed = "無法開啟麥克風";
inline constexpr const char* speakerFailed = "聲音輸出無法開啟";
} // namespace ToviCallText

} // namespace tovi
