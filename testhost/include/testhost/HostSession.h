#pragma once

// The host's side of one session connection ("orrel/1"), written against a ByteLink so it runs
// the same over TLS and over an in-memory pipe.
//
// After the client's hello the host sends its window list and settings report, then parameter
// sets and one HEVC picture per `frame` message at the session's frame rate while a source is
// active, from the context's picture stream for its source and size (shared with other sessions). It answers every ping with a pong of the same bytes, a fetch or press with a menu
// message, a settings change with a report that repeats its token, and a key-frame request with
// parameter sets and an IDR picture; it follows `selectSource` (window list again, new picture)
// and `viewport` (picture size fitted to the viewport's pixels, frame rate capped by its `fps`).
// After the first window list come the app list, icons, thumbnails and the cursor shape; app,
// window and display requests and input act on the session's desktop (SessionDesktop).
// The file channel runs over `toviFile`: the host announces itself with `ready` after the hello,
// builds its channel from the client's `ready`, and accepts every offered item into the
// context's received folder. Every received message goes to the record. The scripted misbehaviours of the options run
// on timers from `start()`, and so does the context's scenario (from the connection or the hello).
//
// Runs on the context's queue only: `start`, `received` and `closed` are called there.

#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>

#include "testhost/HostAnnotations.h"
#include "testhost/HostColorStream.h"
#include "testhost/HostContext.h"
#include "testhost/ServedFolder.h"
#include "testhost/VideoSource.h"
#include "testhost/PictureStreams.h"
#include "testhost/SessionControls.h"
#include "testhost/SessionDesktop.h"
#include "testhost/SineSound.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/settings/HostSettingsState.h"
#include "tovi/session/StreamSource.h"
#include "tovi/files/ToviFileChannel.h"
#include "tovi/session/Viewport.h"
#include "tovi/session/ByteLink.h"
#include "tovi/session/MessageReader.h"

namespace tovi::testhost {

class HostSession final : public Conversation, public std::enable_shared_from_this<HostSession> {
public:
    // Pictures are not encoded, and pings and requests get no answer, while more than this is
    // waiting to be written: a peer that sends but never reads cannot grow the host.
    static constexpr std::size_t maxQueuedBytes = 4 * 1024 * 1024;
    static constexpr std::string_view virtualInput = "Tovi Virtual Input"; // offered for the device microphone

    static std::shared_ptr<HostSession> make(const HostContext& context, std::shared_ptr<ByteLink> link, PeerInfo peer);
    ~HostSession() override;

    void start() override;                  // the connection is ready
    void received(ByteView bytes) override; // bytes from the client
    void closed() override;                 // the transport has ended; nothing is sent any more
    void stopping() override;               // a goodbye "quit", then the connection closes

    const StreamSource& active() const { return active_; }
    const std::optional<EncoderSettings>& pictureSettings() const { return picture_; }
    const ToviFileChannel* files() const { return files_.get(); }

private:
    HostSession(const HostContext& context, std::shared_ptr<ByteLink> link, PeerInfo peer);

    void handle(const MessageReader::Message& message);
    void greeted();
    void send(StreamMessageKind kind, Bytes payload, bool isKeyframe = false);
    // Full colour (HostSessionColor.cpp): a client's request, a colour state a scenario sent, and
    // a picture sent as a ProRes colour frame instead (false when full colour is off).
    void requestFullColor(bool on);
    void leaveFullColor();
    void colorStateSent(ByteView payload);
    bool sendColorPicture(const StreamPicture& picture);
    // A reply to the peer (pong, menu): dropped while the link is backed up.
    void answer(StreamMessageKind kind, Bytes payload);
    void sendWindowList();
    SessionControls::Hooks controlHooks(); // the displays and power of this session
    void receiveFiles(ByteView payload);
    void startBrowser(const std::string& folder);
    void offer(const std::vector<std::string>& paths);
    void sendSettings(std::optional<std::int64_t> answering);
    void sayGoodbye(Goodbye goodbye); // then closes
    Goodbye scriptedGoodbye() const;  // the options' goodbye
    void play(bool fromConnection);   // schedules the scenario's actions that count from here
    void act(const ScenarioAction& action);
    void desktopChanged(); // the window list again, and the active window if it vanished
    void changeMenus(); // the next menu version, announced with the menu bar
    void sendMalformed();
    void sendOversized();
    void applyPicture(); // encoder settings from source, viewport and settings
    void sendPicture(StreamPicture picture);
    bool takesPictures() const;
    void requestMode(StreamProfile wanted, bool on); // a client's HDR or motion request
    void sendModeStates(std::optional<std::uint8_t> hdr, std::optional<std::uint8_t> motion);
    void modeFailed();
    void listen(bool on); // a client's toviAudioState
    void nextSound();
    void sendMicState(bool active);        // the virtual input, idle or taking the device microphone
    void keepMicrophone(ByteView payload); // a client's toviMicPCM, into --mic-file
    void receiveClipboardImage(ByteView payload);
    void receiveClipboard(ByteView payload); // the stream's encoder did not open: state 2, back to plain HEVC
    void end(bool abruptly); // closes the connection and stops everything
    template <typename F>
    void at(std::optional<double> seconds, F&& action);

    const HostContext& context_;
    std::shared_ptr<ByteLink> link_;
    PeerInfo peer_;
    MessageReader reader_;
    std::optional<EncoderSettings> picture_;
    std::unique_ptr<PictureStreams::Subscription> watching_;
    std::unique_ptr<HostColorStream> color_; // full colour is on (HostSessionColor.cpp)
    bool greeted_ = false;
    bool filesOnly_ = false; // a "velnor-files/1" connection: the file channel and pings only
    bool silent_ = false;
    bool ended_ = false;
    StreamSource active_ = StreamSource::desktop();
    SessionDesktop desktop_;
    SessionControls controls_;
    std::int64_t menuVersion_ = 1;
    StreamProfile profile_ = StreamProfile::main;
    SineSound sound_;
    Scheduler::TimerId soundTimer_ = 0;
    std::vector<double> clipboardArrivals_; // for the clipboard's rate limit
    std::optional<Viewport> viewport_;
    std::string deviceName_ = "Device";
    std::unique_ptr<ToviFileChannel> files_;
    std::shared_ptr<ServedFolder> folder_; // the file browser, when the host serves a folder
    StreamSettings settings_;
    bool behind_ = false; // the settings report says the link cannot keep up
    HostAnnotations annotations_; // the Mac's annotation session, opened by the scenario
    std::vector<Scheduler::TimerId> timers_;
};

// Runs `action` on the session `seconds` from now, unless the session has ended by then.
template <typename F>
inline void HostSession::at(std::optional<double> seconds, F&& action) {
    if (!seconds) return;
    std::weak_ptr<HostSession> weak = weak_from_this();
    timers_.push_back(context_.queue->after(Seconds(*seconds), [weak, action = std::forward<F>(action)]() mutable {
        if (auto self = weak.lock(); self && !self->ended_) action(*self);
    }));
}

} // namespace tovi::testhost
