/*
 * Runs one screen-mirror broadcast at a time, either awaited by start or dialled by watch. Both
 * lead to beginReading, after which readHeader, header and one of audio, picture or image pass
 * control along, each asking for the next bytes only when it has dealt with the last. Ending a run
 * goes through stop, which clears its state and renews sessionID_, so late calls that carry the
 * old id are ignored. Link callbacks hold the receiver and the link weakly and check isPeer before
 * they act. The view learns of changes through publish.
 */
#include "ToviMirrorReceiver.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "tovi/core/BigEndian.h"
#include "tovi/core/Log.h"
#include "tovi/core/PictureStructure.h"
#include "tovi/mirror/ToviMirrorInvite.h"

namespace tovi {

std::shared_ptr<ToviMirrorReceiver> ToviMirrorReceiver::make(Scheduler& main, Seams seams) {
    // The callbacks rely on weak_from_this, which works only while a shared_ptr owns the receiver.
    return std::shared_ptr<ToviMirrorReceiver>(new ToviMirrorReceiver(main, std::move(seams)));
}

ToviMirrorReceiver::ToviMirrorReceiver(Scheduler& main, Seams seams)
    : main_(main), seams_(std::move(seams)), sessionID_(Uuid::random()),
      listener_(ToviMirrorListener::make(seams_.thread)) {}

ToviMirrorReceiver::~ToviMirrorReceiver() {
    main_.cancel(dialCheck_);
    listener_->stop();
    if (peer_) peer_->cancel();
    if (player_) player_->stop();
}

void ToviMirrorReceiver::publish() {
    if (changed) changed();
}

// --- Listening

void ToviMirrorReceiver::start(const std::string& host, bool withAudio) {
    // Clears the previous run first: stop also resets the sound flags, active and status, so
    // setting them before it would lose them. It leaves expectsCameraPermission_ false, so a
    // permission word is refused on a link that was listened for.
    stop("");
    state_.supportsAudio = state_.playsAudio = withAudio;
    state_.active = true;
    state_.status = MirrorStatus::waitingForBroadcast;
    publish();
    const std::weak_ptr<ToviMirrorReceiver> weak = weak_from_this();
    try {
        listener_->start(
            host, withAudio, main_,
            [weak](const ToviMirrorInvite& invite) {
                if (const auto self = weak.lock()) {
                    self->state_.invite = invite.text();
                    self->publish();
                }
            },
            [weak](std::shared_ptr<net::Connection> connection) {
                if (const auto self = weak.lock()) self->beginReading(connection);
            },
            [weak](const std::string& text) {
                if (const auto self = weak.lock()) self->stop(text);
            });
    } catch (const std::exception& error) {
        // A listener that cannot start ends the run at once, with the exception's text as the
        // status.
        stop(error.what());
    }
}

// Finds the first thing wrong with a code that watch could not use, checking prefix, field count,
// port and address in turn. The order matters: each text is accurate only because the earlier
// checks have passed.
std::string ToviMirrorReceiver::codeProblem(std::string_view code) {
    auto trimmed = [](std::string_view text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
        return text;
    };
    code = trimmed(code);
    if (code.empty()) return std::string(MirrorStatus::pasteViewingCode);
    bool camera = false;
    if (code.starts_with("viewcam|")) {
        code.remove_prefix(8);
        camera = true;
    } else if (code.starts_with("view|")) {
        code.remove_prefix(5);
    } else {
        return std::string(MirrorStatus::notAViewingCode);
    }
    if (code.starts_with("av|")) {
        if (camera) return std::string(MirrorStatus::cameraCodeWithSound);
        code.remove_prefix(3);
    }
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; fields.size() <= 3;) {
        const auto bar = code.find('|', start);
        fields.push_back(trimmed(code.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    if (fields.size() != 3 || fields[0].empty() || fields[2].empty()) return std::string(MirrorStatus::incompleteCode);
    const auto& port = fields[1];
    // Five digits at most keep stoul from overflowing; 65536 still gets through here and is
    // refused by the range check below.
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoul(std::string(port)) == 0 || std::stoul(std::string(port)) > 65535)
        return std::string(MirrorStatus::badPort);
    // The address is repeated in the message, so it is cut to 64 bytes to keep a long paste from
    // filling the status line.
    if (!ToviMirrorInvite::isTailIP(fields[0]))
        return std::string(MirrorStatus::notTailnet) + std::string(fields[0].substr(0, 64)) + std::string(MirrorStatus::notTailnetEnd);
    // Prefix, field count, port and address have passed by now, so a code that still does not
    // parse is put down to its key.
    if (!ToviMirrorInvite::fromText(code)) return std::string(MirrorStatus::badKey);
    return std::string(MirrorStatus::pasteViewingCode);
}

// --- Watching

void ToviMirrorReceiver::watch(std::string_view code) {
    stop("");
    const auto invite = ToviMirrorInvite::fromViewingCode(code);
    // An invite with port 0 may parse but cannot be dialled; codeProblem then reports the port.
    if (!invite || invite->port == 0) {
        state_.status = codeProblem(code);
        publish();
        return;
    }
    // Set after stop, which clears it. It lets header accept one permission word on this link.
    expectsCameraPermission_ = invite->offersCameraRecording;
    state_.supportsAudio = invite->supportsAudio; // sound plays only once the user asks for it
    auto connection = net::Connection::make({invite->host, invite->port}, ToviMirrorInvite::parameters(invite->key),
                                            seams_.thread ? seams_.thread : net::NetworkThread::shared());
    // Stored before the connection starts, so that its state handler finds the link to be the
    // current one.
    peer_ = connection;
    state_.active = true;
    state_.status = MirrorStatus::connecting;
    publish();

    const std::weak_ptr<ToviMirrorReceiver> weak = weak_from_this();
    const WeakLink weakLink = connection;
    // The receiver owns the connection and the connection keeps this handler, so strong captures
    // would form a cycle and neither would be freed.
    connection->setStateHandler([weak, weakLink](net::ConnectionState state, const std::optional<NetworkError>& error) {
        const auto self = weak.lock();
        const auto link = weakLink.lock();
        if (!self || !self->isPeer(link)) return;
        switch (state) {
        case net::ConnectionState::failed:
            self->stop(error ? error->description() : std::string(MirrorStatus::ended));
            return;
        case net::ConnectionState::ready:
            self->beginReading(link);
            return;
        case net::ConnectionState::cancelled:
            self->stop(MirrorStatus::ended);
            return;
        default:
            return; // waiting for a route is left to the dial limit
        }
    });
    connection->start(main_);
    // The timer is not cancelled when the link becomes ready; it checks the state when it fires
    // and leaves a ready link alone.
    dialCheck_ = main_.after(seams_.dialLimit, [weak, weakLink] {
        const auto self = weak.lock();
        const auto link = weakLink.lock();
        if (!self || !self->isPeer(link) || link->state() == net::ConnectionState::ready) return;
        self->stop(MirrorStatus::unreachable);
    });
}

// --- Reading

void ToviMirrorReceiver::beginReading(const Link& connection) {
    peer_ = connection;
    state_.invite.reset();
    state_.status = MirrorStatus::receiving;
    publish();
    // Tells the sharer whether sound is wanted before the first header is read. A run from start
    // sends 1 if it was begun with sound; one from watch sends 0 unless the user turned sound on
    // while it was connecting.
    if (state_.supportsAudio) sendByte(state_.playsAudio ? 1 : 0);
    readHeader(connection);
}

void ToviMirrorReceiver::readHeader(const Link& connection) {
    const std::weak_ptr<ToviMirrorReceiver> weak = weak_from_this();
    const WeakLink weakLink = connection;
    // Asks for exactly four bytes. The error is not looked at, because header takes anything
    // shorter as the end of the broadcast.
    connection->receive(4, 4, [weak, weakLink](Bytes data, bool, const std::optional<NetworkError>&) {
        const auto self = weak.lock();
        const auto link = weakLink.lock();
        if (!self || !self->isPeer(link)) return;
        self->header(link, data);
    });
}

void ToviMirrorReceiver::header(const Link& connection, const Bytes& data) {
    if (data.size() != 4) {
        stop(MirrorStatus::ended);
        return;
    }
    const auto announced =
        MirrorFrames::classify(readBigEndian<std::uint32_t>(data, 0), expectsCameraPermission_, state_.supportsAudio);
    const std::weak_ptr<ToviMirrorReceiver> weak = weak_from_this();
    const WeakLink weakLink = connection;
    if (const auto* refused = std::get_if<MirrorFrames::Refused>(&announced)) {
        stop(refused->status);
    } else if (std::holds_alternative<MirrorFrames::Permission>(announced)) {
        // Permission is accepted once: with the flag cleared, classify refuses a second such word
        // and the link ends.
        expectsCameraPermission_ = false;
        state_.permitsCameraRecording = true;
        publish();
        readHeader(connection);
    } else if (std::holds_alternative<MirrorFrames::AudioEnd>(announced)) {
        // Once supportsAudio is false, classify refuses further audio words as bad audio.
        state_.supportsAudio = state_.playsAudio = false;
        dropPlayer();
        publish();
        readHeader(connection);
    } else if (const auto* sound = std::get_if<MirrorFrames::Audio>(&announced)) {
        const std::size_t length = sound->length;
        connection->receive(length, length,
                            [weak, weakLink, length](Bytes body, bool complete, const std::optional<NetworkError>& error) {
                                const auto self = weak.lock();
                                const auto link = weakLink.lock();
                                if (!self || !self->isPeer(link)) return;
                                self->audio(link, body, complete, error.has_value(), length);
                            });
    } else {
        const std::size_t length = std::get<MirrorFrames::Picture>(announced).length;
        connection->receive(length, length,
                            [weak, weakLink, length](Bytes body, bool complete, const std::optional<NetworkError>& error) {
                                const auto self = weak.lock();
                                const auto link = weakLink.lock();
                                if (!self || !self->isPeer(link)) return;
                                self->picture(link, body, complete, error.has_value(), length);
                            });
    }
}

void ToviMirrorReceiver::audio(const Link& connection, const Bytes& data, bool complete, bool failed,
                               std::size_t length) {
    if (data.size() != length || complete || failed) {
        stop(MirrorStatus::ended);
        return;
    }
    // With sound off, the bytes have still been read, which keeps the next header in its place in
    // the stream; they are simply not played.
    if (state_.playsAudio) {
        if (!player_ && seams_.makePlayer) player_ = seams_.makePlayer();
        const bool played = player_ && !player_->play(data);
        if (!played) {
            // Drops the player and tells the sharer to stop sending sound. The status is set
            // afterwards, and supportsAudio stays true, so the user may turn sound on again.
            setPlaysAudio(false);
            state_.status = MirrorStatus::cannotPlay; // the broadcast goes on without sound
            publish();
        }
    }
    readHeader(connection);
}

void ToviMirrorReceiver::picture(const Link& connection, const Bytes& data, bool complete, bool failed,
                                 std::size_t length) {
    if (data.size() != length) {
        stop(MirrorStatus::pictureBroken);
        return;
    }
    // A body that is not an HEVC still is handed to image, which takes over the rest of this step,
    // including the next read.
    auto still = MirrorFrames::still(data);
    if (!still) {
        image(connection, data, complete, failed);
        return;
    }
    // A few hundred kilobytes may announce a picture no screen shows; the decoder never sees it.
    if (seams_.stillSize) {
        const auto size = seams_.stillSize(*still);
        if (!size) {
            stop(MirrorStatus::pictureBroken);
            return;
        }
        if (size->first > int(MirrorFrames::maxSide) || size->second > int(MirrorFrames::maxSide)) {
            stop(MirrorStatus::badFrameSize);
            return;
        }
    }
    if (seams_.show) seams_.show(*still, sessionID_);
    // Kept so that recordCamera can begin a movie with the picture on screen without waiting for
    // the next one.
    shown_ = std::move(still);
    const bool first = !state_.picture;
    state_.picture = true;
    // Only the first picture changes the published state, so later ones do not make the view read
    // its properties again.
    if (first) publish();
    if (movie_) {
        // A failed append ends the recording only; the broadcast is still shown and read.
        if (const auto error = movie_->append(*shown_, main_.now())) {
            stopRecordingCamera();
            state_.movieResult = *error;
            publish();
        }
    }
    // Checked last, so a picture that arrived whole is shown and recorded even when the link
    // closes with it.
    if (complete || failed) {
        stop(MirrorStatus::ended);
        return;
    }
    readHeader(connection);
}

void ToviMirrorReceiver::image(const Link& connection, const Bytes& data, bool complete, bool failed) {
    // Only PNG and JPEG besides HEVC stills; their structure and declared size are checked here,
    // before any decoder runs.
    const auto size = PictureStructure::declaredSize(data);
    if (!seams_.showImage || !size || !PictureStructure::decodable(data)) {
        stop(MirrorStatus::pictureBroken);
        return;
    }
    if (size->first > MirrorFrames::maxSide || size->second > MirrorFrames::maxSide) {
        stop(MirrorStatus::badFrameSize);
        return;
    }
    seams_.showImage(data, sessionID_);
    // A camera movie is made of HEVC stills: an image picture starts none and adds nothing to one.
    shown_.reset();
    const bool first = !state_.picture;
    state_.picture = true;
    if (first) publish();
    if (complete || failed) {
        stop(MirrorStatus::ended);
        return;
    }
    readHeader(connection);
}

void ToviMirrorReceiver::pictureFailed(const Uuid& session) {
    // A decoder may report late. A failure from an earlier run carries an old id and must not end
    // the present one.
    if (session == sessionID_ && state_.active) stop(MirrorStatus::pictureBroken);
}

void ToviMirrorReceiver::sendByte(std::uint8_t byte) {
    // The send holds the connection until its byte is handed over, so a stop that cancels the
    // link right after (the recording's end notice) still delivers it first.
    if (peer_) peer_->send(Bytes{byte}, [keep = peer_](const std::optional<NetworkError>&) {});
}

// --- Sound

void ToviMirrorReceiver::setPlaysAudio(bool on) {
    if (!state_.supportsAudio || on == state_.playsAudio) return;
    state_.playsAudio = on;
    if (!on) dropPlayer();
    publish();
    // Before the link is ready nothing is sent; beginReading sends the choice as it stands then.
    if (peer_ && peer_->state() == net::ConnectionState::ready) sendByte(on ? 1 : 0);
}

void ToviMirrorReceiver::dropPlayer() {
    if (auto player = std::move(player_)) player->stop();
    player_.reset();
}

// --- Camera movie

void ToviMirrorReceiver::recordCamera(const std::filesystem::path& folder, const Uuid& session) {
    // The session was noted when the user began choosing a folder, so a choice made for a run that
    // has since ended is ignored. A movie still being saved also bars a new one until finished has
    // run.
    if (session != sessionID_ || !state_.permitsCameraRecording || !state_.picture || !shown_ || !peer_ ||
        state_.savingCameraMovie || movie_)
        return;
    if (!seams_.makeMovie) return;
    auto made = seams_.makeMovie(*shown_, folder);
    if (const auto* error = std::get_if<std::string>(&made)) {
        stopRecordingCamera();
        state_.movieResult = *error;
        publish();
        return;
    }
    movie_ = std::get<std::shared_ptr<MirrorCameraMovie>>(std::move(made));
    // The factory only takes the still as a model for the movie, so it is appended here; picture
    // adds the ones that follow.
    if (const auto error = movie_->append(*shown_, main_.now())) {
        stopRecordingCamera(); // writes out what was created, or reports why there is nothing
        state_.movieResult = *error;
        publish();
        return;
    }
    state_.movieResult.clear();
    state_.recordingCamera = true;
    publish();
    // Sent only once the movie has taken its first picture, so the sharer is not told of a
    // recording that failed to begin.
    sendByte(1);
}

void ToviMirrorReceiver::stopRecordingCamera() {
    if (!movie_) return;
    // Taken out of movie_ first, so later pictures are not appended to a movie that is finishing
    // and a second call does nothing.
    auto movie = std::move(movie_);
    movie_.reset();
    // If the first append failed, no 1 was sent, so no 0 is owed.
    if (state_.recordingCamera && peer_) sendByte(0);
    state_.recordingCamera = false;
    state_.savingCameraMovie = true;
    publish();
    const std::weak_ptr<ToviMirrorReceiver> weak = weak_from_this();
    // The completion may outlast the receiver, so it holds the scheduler itself, which must live
    // until the movie has reported.
    Scheduler* main = &main_;
    // The completion may run on any thread; the receiver is reached only on its own.
    movie->finish([weak, main](MirrorCameraMovie::Outcome outcome) {
        main->post([weak, outcome = std::move(outcome)] {
            if (const auto self = weak.lock()) self->finished(outcome);
        });
    });
}

void ToviMirrorReceiver::finished(const MirrorCameraMovie::Outcome& outcome) {
    // Not tied to a session: a movie ended by stop reports after the run is over, and its result
    // is still shown.
    state_.savingCameraMovie = false;
    if (const auto* file = std::get_if<std::filesystem::path>(&outcome))
        state_.movieResult = std::string(MirrorStatus::saved) + file->filename().string();
    else
        state_.movieResult = std::get<std::string>(outcome);
    publish();
}

// --- Stop

void ToviMirrorReceiver::stop(std::string_view status) {
    // Must come before peer_ is given up, because the end notice to the sharer goes over that
    // link.
    stopRecordingCamera();
    state_.permitsCameraRecording = false;
    expectsCameraPermission_ = false;
    sessionID_ = Uuid::random();
    dropPlayer();
    state_.playsAudio = state_.supportsAudio = false;
    main_.cancel(dialCheck_);
    dialCheck_ = 0;
    // peer_ is emptied before the link is cancelled, so the cancelled state this causes is not
    // taken for the current link's and does not call stop again.
    auto taken = std::move(peer_);
    peer_.reset();
    listener_->stop();
    if (taken) taken->cancel();
    state_.invite.reset();
    state_.picture = false;
    shown_.reset();
    if (seams_.blank) seams_.blank();
    // Reads active before it is cleared; the stop("") that opens start and watch logs nothing.
    if (state_.active && !status.empty()) Log::info(Log::Tag::mirror, "the broadcast ended: " + std::string(status));
    state_.active = false;
    state_.status = std::string(status);
    publish();
}

} // namespace tovi
