#pragma once

// The viewer side of a screen or camera broadcast from another device over the VPN. Listening
// (`start`): this device waits on its own VPN address with the mirror listener and publishes the
// invitation; the sharer dials in. Watching (`watch`): the user pastes the sharer's viewing code
// and this device dials it. Either way it reads the sharer's frames one at a time, exactly sized
// (header, then body), hands the pictures to the display, plays the sound when the user wants
// it, and, when the sharer allows it, records the camera's pictures into a silent movie.
//
// Confined to its main scheduler: call it there; every connection, listener, timer and movie
// completion comes back there, holding the receiver (and the connection) weakly. Callbacks of a
// connection that is no longer the peer, or of an earlier run, are ignored. No Qt.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "MirrorCameraMovie.h"
#include "MirrorFrames.h"
#include "MirrorStatus.h"
#include "tovi/ToviMirrorListener.h"
#include "tovi/core/Scheduler.h"
#include "tovi/core/Uuid.h"
#include "tovi/media/ToviAudioPlayer.h"
#include "tovi/net/Connection.h"

namespace tovi {

class ToviMirrorReceiver : public std::enable_shared_from_this<ToviMirrorReceiver> {
public:
    // What a view shows, in the order of the published properties.
    struct State {
        std::optional<std::string> invite; // listening only: the invitation text, until the sharer connects
        bool picture = false;              // a picture has been shown in this run
        std::string status;
        bool active = false;
        bool supportsAudio = false;
        bool playsAudio = false;
        bool permitsCameraRecording = false;
        bool recordingCamera = false;
        bool savingCameraMovie = false;
        std::string movieResult;

        bool operator==(const State&) const = default;
    };

    struct Seams {
        std::shared_ptr<net::NetworkThread> thread; // none: the process's network thread
        // The sound output's player; none when it cannot be made.
        std::function<std::shared_ptr<ToviAudioPlayer>()> makePlayer;
        MirrorMovieFactory makeMovie;
        // The display: a picture of the run `session`, and blanking at the end of a run.
        std::function<void(const MirrorStill&, const Uuid& session)> show;
        std::function<void()> blank;
        // A still in an image format (PNG, JPEG), its structure and size already checked: decoded
        // and shown by the display, which reports a failure with `pictureFailed`.
        std::function<void(const Bytes& image, const Uuid& session)> showImage;
        // The picture size a still announces; nothing when it cannot be read.
        std::function<std::optional<std::pair<int, int>>(const MirrorStill&)> stillSize;
        Seconds dialLimit{10};
    };

    static std::shared_ptr<ToviMirrorReceiver> make(Scheduler& main, Seams seams);
    // The status line for a viewing code that names no sharer this computer can dial: what is
    // wrong with it, the plainest fault first.
    static std::string codeProblem(std::string_view code);
    ~ToviMirrorReceiver();
    ToviMirrorReceiver(const ToviMirrorReceiver&) = delete;
    ToviMirrorReceiver& operator=(const ToviMirrorReceiver&) = delete;

    const State& state() const { return state_; }
    // The current run; renewed by every stop.
    const Uuid& sessionID() const { return sessionID_; }
    // The link to the sharer, while there is one.
    const std::shared_ptr<net::Connection>& peer() const { return peer_; }

    // Listens on `host`, this device's VPN address; the sharer's sound is taken when `withAudio`.
    void start(const std::string& host, bool withAudio);
    // Dials the sharer named by a viewing code.
    void watch(std::string_view code);
    void setPlaysAudio(bool on);
    // Records the camera into a movie in `folder`; ignored unless `session` is still the run.
    void recordCamera(const std::filesystem::path& folder, const Uuid& session);
    void stopRecordingCamera();
    // Ends everything and shows `status`.
    void stop(std::string_view status);
    // The display could not decode a picture of the run `session`.
    void pictureFailed(const Uuid& session);

    // Called after every change of `state()` or `sessionID()`.
    std::function<void()> changed;

private:
    ToviMirrorReceiver(Scheduler& main, Seams seams);
    using Link = std::shared_ptr<net::Connection>;
    using WeakLink = std::weak_ptr<net::Connection>;

    bool isPeer(const Link& connection) const { return connection && connection == peer_; }
    void beginReading(const Link& connection);
    void readHeader(const Link& connection);
    void header(const Link& connection, const Bytes& data);
    void audio(const Link& connection, const Bytes& data, bool complete, bool failed, std::size_t length);
    void picture(const Link& connection, const Bytes& data, bool complete, bool failed, std::size_t length);
    void image(const Link& connection, const Bytes& data, bool complete, bool failed);
    void sendByte(std::uint8_t byte);
    void dropPlayer();
    void finished(const MirrorCameraMovie::Outcome& outcome);
    void publish();

    Scheduler& main_;
    Seams seams_;
    State state_;
    Uuid sessionID_;
    bool expectsCameraPermission_ = false;
    std::optional<MirrorStill> shown_; // the newest picture: a movie starts with it
    std::shared_ptr<MirrorCameraMovie> movie_;
    std::shared_ptr<ToviAudioPlayer> player_;
    std::shared_ptr<ToviMirrorListener> listener_;
    Link peer_;
    Scheduler::TimerId dialCheck_ = 0;
};

} // namespace tovi
