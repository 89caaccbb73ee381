// The call's state machine and flow control, against a scripted peer in virtual time.
#include <gtest/gtest.h>

#include <filesystem>

#include "tovi/media/CallSpeaker.h"
#include "tovi/media/ToviCall.h"

#include "support/CallPeer.h"

using namespace tovi;
using namespace tovi::testing;
using Source = ToviCall::Source;

namespace {

// Drives one call at a time by handing it raw frames and reading back what it sends, with
// permission, capture, speaker and clock under the test's control. A frame is a type byte and an
// optional payload; the bare numbers used below are 1 join, 2 leave, 3 voice, 4 picture, 5
// cameraOff, 6 voiceAck, 7 pictureAck, 8 recordable, 9 recordingOn and 10 recordingOff. Permission
// answers, finished movies and played chunks take effect through the scheduler, so tests run it
// before checking them. The last test wires two calls together to show both ends of the flow
// control.
Bytes frame(CallFrameType type, std::size_t payload = 0, std::uint8_t fill = 0) {
    return CallFrame::make(type, Bytes(payload, fill));
}

// Refuses or grants when the test says so.
class HeldPermission final : public ToviCapturePermission {
public:
    // Kept in the order of the requests, so a test picks an answer by counting its toggles.
    std::vector<Answer> answers;
    void request(CallMediaKind, Answer answer) override { answers.push_back(std::move(answer)); }
};

// Tests declare the folder before the peer, so it is removed, with whatever it holds, only after
// the call that writes into it is gone.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() / ("tovi-call-" + Uuid::random().string());
        std::filesystem::create_directory(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path)) out.push_back(entry.path().filename());
        return out;
    }
};

} // namespace

TEST(ToviCall, JoinSendsJoinThenRecordableEveryTime) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.call->join();
    // A repeated join is sent again in full, not swallowed because the call has already joined.
    // Connected needs both sides, so it stays false here.
    peer.call->join();
    EXPECT_EQ(peer.sentTypes(), (std::vector<std::uint8_t>{1, 8, 1, 8}));
    EXPECT_TRUE(peer.call->state().joined);
    EXPECT_FALSE(peer.call->connected());
}

TEST(ToviCall, PeerJoiningFirstIsShownButDoesNotConnect) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.call->receive(Bytes{1});
    EXPECT_TRUE(peer.call->state().peerJoined);
    EXPECT_FALSE(peer.call->state().joined);
    EXPECT_FALSE(peer.call->connected());
    peer.call->receive(Bytes{8});
    EXPECT_TRUE(peer.call->state().supportsCameraRecording);
    EXPECT_TRUE(peer.sent.empty());
}

TEST(ToviCall, LeaveFromThePeerEndsEverythingWithoutRecordingOff) {
    ManualScheduler main;
    TempFolder folder;
    CallPeer peer(main);
    peer.connect();
    peer.switchOn(Source::microphone);
    peer.switchOn(Source::camera);
    peer.call->receive(frame(CallFrameType::voice, 2));
    peer.call->receive(CallFrame::make(CallFrameType::picture, FakePictureCoder::encode(320, 240)));
    // Accepted only because our own camera is on by now; with the camera off the same frame is
    // ignored. It sets the peerRecordingCamera flag that the leave must clear.
    peer.call->receive(Bytes{9});
    peer.speak();
    EXPECT_EQ(peer.call->voicePending(), 1);
    peer.call->recordCamera(folder.path, peer.call->sessionID());
    ASSERT_TRUE(peer.call->state().recordingCamera);
    // Copied before the leave, which replaces the ID. Clearing the sent list next means that
    // anything found there later was caused by the leave itself.
    const auto session = peer.call->sessionID();
    peer.sent.clear();

    peer.call->receive(Bytes{2});
    const auto& s = peer.call->state();
    EXPECT_FALSE(s.joined || s.peerJoined || s.mic || s.camera || s.recordingCamera || s.supportsCameraRecording ||
                 s.peerRecordingCamera);
    EXPECT_FALSE(s.picture);
    // Recording has ended but its movie is not finished yet: the saving flag outlives the call's
    // other state and falls once the scheduler has run.
    EXPECT_TRUE(s.savingCameraMovie);
    EXPECT_EQ(peer.call->voicePending(), 0);
    EXPECT_FALSE(peer.call->videoPending());
    EXPECT_NE(peer.call->sessionID(), session);
    EXPECT_TRUE(peer.sent.empty()) << "no recordingOff";
    EXPECT_EQ(peer.microphone->stops, 1);
    EXPECT_EQ(peer.camera->stops, 1);
    EXPECT_FALSE(peer.speaker->running);
    main.runPending();
    EXPECT_FALSE(peer.call->state().savingCameraMovie);
    // The movie is the only entry left, so no temporary file may remain beside it.
    EXPECT_EQ(folder.names(), std::vector<std::string>{peer.call->state().cameraMovieName});
}

TEST(ToviCall, LeaveWhenNotJoinedSendsNothingButStartsANewEpoch) {
    ManualScheduler main;
    CallPeer peer(main);
    const auto session = peer.call->sessionID();
    // Even with nothing to leave, the session ID changes, so work begun under the old ID can no
    // longer match.
    peer.call->leave();
    EXPECT_TRUE(peer.sent.empty());
    EXPECT_NE(peer.call->sessionID(), session);
    peer.connect();
    peer.call->leave();
    // Only the leave is listed, although connecting involves a join: connect() leaves no frames of
    // its own in the sent list. Other tests rely on this when they compare whole lists.
    EXPECT_EQ(peer.sentTypes(), std::vector<std::uint8_t>{2});
    EXPECT_FALSE(peer.call->state().peerJoined);
}

TEST(ToviCall, FramesOutsideTheirBoundsAreIgnoredAndNotAcknowledged) {
    struct Case {
        Bytes frame;
        std::vector<std::uint8_t> reply;
    };
    // Voice must be whole 16-bit samples, from 1 to 8192 of them, so 2 and 16384 bytes pass while
    // 1, 0 and 16386 do not. A picture within the size limit is acknowledged even if it cannot be
    // decoded, since otherwise the sender would wait for its one slot forever. Types 0 and 11 lie
    // just outside the known range.
    const Case cases[] = {
        {frame(CallFrameType::voice, 2), {6}},        // one sample
        {frame(CallFrameType::voice, 16384), {6}},    // 8192 samples
        {frame(CallFrameType::voice, 1), {}},         // half a sample
        {frame(CallFrameType::voice, 0), {}},
        {frame(CallFrameType::voice, 16386), {}},     // 8193 samples
        {frame(CallFrameType::picture, 256001), {}},
        {frame(CallFrameType::picture, 1), {7}},      // does not decode, acknowledged anyway
        {Bytes{}, {}},
        {Bytes{0}, {}},
        {Bytes{11}, {}},
    };
    for (const auto& c : cases) {
        // A new call for each case, so neither replies nor a picture can carry over from the one
        // before.
        ManualScheduler main;
        CallPeer peer(main);
        peer.connect();
        peer.call->receive(c.frame);
        EXPECT_EQ(peer.sentTypes(), c.reply) << "length " << c.frame.size();
        EXPECT_FALSE(peer.call->state().picture);
    }
}

TEST(ToviCall, ControlFramesWithTrailingBytes) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.call->receive(Bytes{1, 0}); // join with a payload: ignored
    EXPECT_FALSE(peer.call->state().peerJoined);
    peer.connect();
    peer.switchOn(Source::camera);
    peer.film();
    ASSERT_TRUE(peer.call->videoPending());
    // Trailing bytes are judged by type: join, recordingOn and leave must be a single byte, while
    // pictureAck and cameraOff act whatever follows them. Making them all strict would leave this
    // picture pending.
    peer.call->receive(Bytes{7, 1, 2}); // pictureAck with a payload: acts
    EXPECT_FALSE(peer.call->videoPending());
    peer.call->receive(Bytes{9, 0}); // recordingOn with a payload: ignored
    EXPECT_FALSE(peer.call->state().peerRecordingCamera);
    peer.call->receive(CallFrame::make(CallFrameType::picture, FakePictureCoder::encode(100, 50)));
    ASSERT_TRUE(peer.call->state().picture);
    peer.call->receive(Bytes{5, 5, 5}); // cameraOff with a payload: acts
    EXPECT_FALSE(peer.call->state().picture);
    peer.call->receive(Bytes{2, 0}); // leave with a payload: ignored
    EXPECT_TRUE(peer.call->connected());
}

TEST(ToviCall, AtMostSixVoiceFramesUnacknowledged) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.connect();
    peer.switchOn(Source::microphone);
    for (int i = 0; i < 7; ++i) peer.speak();
    EXPECT_EQ(peer.sent.size(), 6u) << "the seventh chunk is dropped";
    EXPECT_EQ(peer.call->voicePending(), 6);
    // One acknowledgement takes the count from 6 to 5, so the next chunk fits and becomes the
    // seventh frame sent. The chunk dropped earlier is not sent again.
    peer.call->receive(Bytes{6});
    peer.speak();
    EXPECT_EQ(peer.sent.size(), 7u);
    // Acknowledgements twice over and late never push the count below zero.
    for (int i = 0; i < 20; ++i) peer.call->receive(Bytes{6});
    // If the 20 acknowledgements for 6 frames took the count to −14, the call could later send 20
    // frames before reaching its limit of six.
    EXPECT_EQ(peer.call->voicePending(), 0);
    for (const auto& sent : peer.sent) {
        EXPECT_EQ(sent[0], 3);
        // One type byte and two bytes for each sample make the length odd.
        EXPECT_EQ(sent.size() % 2, 1u);
    }
}

TEST(ToviCall, OnePictureInFlight) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.connect();
    peer.switchOn(Source::camera);
    peer.film();
    peer.film();
    peer.film();
    EXPECT_EQ(peer.sentTypes(), std::vector<std::uint8_t>{4}) << "no acknowledgement yet";
    peer.call->receive(Bytes{7});
    // The second acknowledgement is surplus and must not be saved up. Of the two pictures filmed
    // next only one goes out, so the slot is either free or taken, never counted.
    peer.call->receive(Bytes{7});
    peer.film();
    peer.film();
    EXPECT_EQ(peer.sentTypes(), (std::vector<std::uint8_t>{4, 4}));
    EXPECT_EQ(peer.sent[0], CallFrame::make(CallFrameType::picture, FakePictureCoder::encode(320, 240)));
}

TEST(ToviCall, SwitchingOffMicrophoneSendsNothingCameraSendsCameraOff) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.call->toggle(Source::microphone); // not connected: nothing
    main.runPending();
    EXPECT_FALSE(peer.call->state().mic);
    peer.connect();
    peer.switchOn(Source::microphone);
    peer.switchOn(Source::camera);
    EXPECT_TRUE(peer.call->state().mic && peer.call->state().camera);
    peer.call->receive(Bytes{9});
    EXPECT_TRUE(peer.call->state().peerRecordingCamera);
    // The peer is told nothing about the microphone, whereas switching the camera off sends
    // cameraOff and also clears the peer's recording flag, as there is no picture left to record.
    peer.call->toggle(Source::microphone);
    EXPECT_TRUE(peer.sent.empty());
    peer.call->toggle(Source::camera);
    EXPECT_EQ(peer.sentTypes(), std::vector<std::uint8_t>{5});
    EXPECT_FALSE(peer.call->state().peerRecordingCamera);
    EXPECT_EQ(peer.microphone->stops, 1);
    EXPECT_EQ(peer.camera->stops, 1);
}

TEST(ToviCall, RecordingOnIsIgnoredWhileTheCameraIsOff) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.connect();
    peer.call->receive(Bytes{9});
    EXPECT_FALSE(peer.call->state().peerRecordingCamera);
}

TEST(ToviCall, PermissionRefusedAndLateAnswers) {
    ManualScheduler main;
    auto permission = std::make_shared<HeldPermission>();
    CallPeer peer(main, permission);
    peer.connect();
    peer.call->toggle(Source::camera);
    peer.call->toggle(Source::microphone);
    ASSERT_EQ(permission->answers.size(), 2u);
    // Answers are handled in the order given, so the microphone's text replaces the camera's and
    // is the one left in problem.
    permission->answers[0](false);
    permission->answers[1](false);
    main.runPending();
    EXPECT_EQ(peer.call->state().problem, ToviCallText::microphoneRefused);
    EXPECT_FALSE(peer.call->state().camera || peer.call->state().mic);

    // An answer to a question of an earlier call switches nothing on.
    peer.call->toggle(Source::microphone);
    // The question is still open when the call ends. Its answer, index 2 after the two refusals,
    // arrives in a new connected call and must be matched to the old session; checking only for a
    // connection would start the microphone.
    peer.call->leave();
    peer.connect();
    permission->answers[2](true);
    main.runPending();
    EXPECT_FALSE(peer.call->state().mic);
    EXPECT_EQ(peer.microphone->starts, 0);
}

TEST(ToviCall, PermissionAnswerCameraRefusedText) {
    ManualScheduler main;
    auto permission = std::make_shared<HeldPermission>();
    CallPeer peer(main, permission);
    peer.connect();
    peer.call->toggle(Source::camera);
    permission->answers[0](false);
    main.runPending();
    EXPECT_EQ(peer.call->state().problem, ToviCallText::cameraRefused);
}

TEST(ToviCall, CaptureThatCannotStartSwitchesItselfOff) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.camera->refuse = true;
    peer.microphone->refuse = true;
    peer.connect();
    peer.switchOn(Source::camera);
    EXPECT_FALSE(peer.call->state().camera);
    EXPECT_EQ(peer.call->state().problem, ToviCallText::cameraFailed);
    // A camera that fails to start takes the same way out as one switched off, so cameraOff is
    // sent. The microphone's failure below adds no frame, and the count stays at 1.
    EXPECT_EQ(peer.sentTypes(), std::vector<std::uint8_t>{5});
    peer.switchOn(Source::microphone);
    EXPECT_FALSE(peer.call->state().mic);
    EXPECT_EQ(peer.call->state().problem, ToviCallText::microphoneFailed);
    EXPECT_EQ(peer.sent.size(), 1u);
}

TEST(ToviCall, SpeakerThatCannotStartIsRetriedAndFramesAreStillAcknowledged) {
    ManualScheduler main;
    CallPeer peer(main);
    // The output fails to start for each voice frame until the error is cleared. Acknowledging
    // regardless keeps the sender from stalling at six unanswered frames.
    peer.speaker->startError = ToviMediaError{"busy"};
    peer.connect();
    peer.call->receive(frame(CallFrameType::voice, 4));
    EXPECT_EQ(peer.call->state().problem, ToviCallText::speakerFailed);
    EXPECT_EQ(peer.sentTypes(), std::vector<std::uint8_t>{6});
    // A camera that fails meanwhile says so, and the next frame's retry leaves its line in place.
    peer.camera->refuse = true;
    peer.switchOn(Source::camera);
    EXPECT_EQ(peer.call->state().problem, ToviCallText::cameraFailed);
    peer.call->receive(frame(CallFrameType::voice, 4));
    EXPECT_EQ(peer.call->state().problem, ToviCallText::cameraFailed);
    peer.speaker->startError.reset();
    peer.call->receive(CallFrame::make(CallFrameType::voice, Bytes{0xFF, 0x7F, 0x00, 0x80}));
    // Only the frame that found a working output is scheduled; the two that came before it are
    // lost, not kept for later.
    ASSERT_EQ(peer.speaker->scheduled.size(), 1u);
    EXPECT_EQ(peer.speaker->scheduled[0], (std::vector<float>{32767.0f / 32768.0f, -1.0f}));
    EXPECT_EQ(peer.speaker->sampleRate, 16000);
    EXPECT_EQ(peer.speaker->channels, 1);
}

TEST(ToviCall, SpeakerKeepsAtMostSixChunksScheduled) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.connect();
    for (int i = 0; i < 7; ++i) peer.call->receive(frame(CallFrameType::voice, 2));
    EXPECT_EQ(peer.speaker->scheduled.size(), 6u);
    EXPECT_EQ(peer.sent.size(), 7u) << "every accepted frame is acknowledged";
    // Playback alone frees no place: the completion has to pass through the scheduler before the
    // next chunk is taken. The list then shows 7 because it keeps played chunks too.
    peer.speaker->playOne();
    main.runPending();
    peer.call->receive(frame(CallFrameType::voice, 2));
    EXPECT_EQ(peer.speaker->scheduled.size(), 7u);
}

// The chunks an output forgets when it stops (or goes) are reported from inside the call's own
// ending, when its scheduler may be gone: they post nothing.
TEST(ToviCall, AStoppedOrDestroyedSpeakerPostsNothingForTheChunksItForgets) {
    // Three chunks are scheduled and one is played normally, which posts one task. The two left
    // are reported either during stop() or after the speaker is destroyed, and neither may post.
    // The test holds the output's shared state itself, so its queue can still be read once the
    // speaker is gone.
    for (const bool destroyed : {false, true}) {
        ManualScheduler main;
        auto output = std::make_shared<tovi::testing::FakeAudioOutput::Shared>();
        auto made = CallSpeaker::create(main, tovi::testing::FakeAudioOutput::factory(output));
        auto* speaker = std::get_if<std::shared_ptr<CallSpeaker>>(&made);
        ASSERT_TRUE(speaker);
        for (int i = 0; i < 3; ++i) (*speaker)->play(Bytes{0, 0, 0, 0});
        output->playOne();
        EXPECT_EQ(main.runPending(), 1u) << "a played chunk hops to the scheduler";
        if (destroyed) {
            speaker->reset();
            while (!output->queue.empty()) output->playOne(); // reported late, as an engine may
        } else {
            (*speaker)->stop();
        }
        EXPECT_TRUE(output->queue.empty()) << "the output forgot the rest";
        EXPECT_EQ(main.runPending(), 0u) << (destroyed ? "destroyed" : "stopped");
    }
}

TEST(ToviCall, RecordingNeedsTheCurrentSessionAndAPicture) {
    ManualScheduler main;
    TempFolder folder;
    CallPeer peer(main);
    peer.connect();
    peer.call->recordCamera(folder.path, peer.call->sessionID()); // no picture yet
    EXPECT_FALSE(peer.call->state().recordingCamera);
    // Taken from the first call and used in the second, where a picture is present, so the old ID
    // is the only reason left to refuse.
    const auto stale = peer.call->sessionID();
    peer.call->leave();
    peer.connect();
    peer.call->receive(CallFrame::make(CallFrameType::picture, FakePictureCoder::encode(64, 48)));
    peer.sent.clear();
    peer.call->recordCamera(folder.path, stale);
    EXPECT_FALSE(peer.call->state().recordingCamera);
    EXPECT_TRUE(peer.sent.empty());
    EXPECT_TRUE(folder.names().empty());
}

TEST(ToviCall, CameraOffWhileRecordingSavesTheMovie) {
    ManualScheduler main;
    TempFolder folder;
    CallPeer peer(main);
    peer.connect();
    peer.call->receive(CallFrame::make(CallFrameType::picture, FakePictureCoder::encode(1280, 720)));
    ASSERT_EQ(peer.call->state().picture->width, 640) << "thumbnails are at most 640 on the long side";
    // Removes the acknowledgement of the first picture, so the list starts with recordingOn.
    peer.sent.clear();
    peer.call->recordCamera(folder.path, peer.call->sessionID());
    EXPECT_TRUE(peer.call->state().recordingCamera);
    EXPECT_EQ(peer.sentTypes(), std::vector<std::uint8_t>{9});
    // Virtual time moves on so that the second picture comes 0.2 s after recording began.
    main.advance(Seconds(0.2));
    peer.call->receive(CallFrame::make(CallFrameType::picture, FakePictureCoder::encode(1280, 720)));
    peer.call->receive(Bytes{5});
    // In order: recordingOn, the acknowledgement of the second picture, and recordingOff caused by
    // the peer's cameraOff. Unlike a leave, cameraOff keeps the call going, so the peer is told
    // that recording ended.
    EXPECT_EQ(peer.sentTypes(), (std::vector<std::uint8_t>{9, 7, 10}));
    EXPECT_FALSE(peer.call->state().picture);
    EXPECT_FALSE(peer.call->state().recordingCamera);
    EXPECT_TRUE(peer.call->state().savingCameraMovie);
    main.runPending();
    EXPECT_FALSE(peer.call->state().savingCameraMovie);
    const auto name = peer.call->state().cameraMovieName;
    EXPECT_TRUE(name.starts_with("Tovi-Camera-") && name.ends_with(".mov")) << name;
    EXPECT_EQ(folder.names(), std::vector<std::string>{name});
    EXPECT_TRUE(peer.call->state().problem.empty());
}

TEST(ToviCall, RecordingIntoAFolderThatIsNotThereShowsTheError) {
    ManualScheduler main;
    CallPeer peer(main);
    peer.connect();
    peer.call->receive(CallFrame::make(CallFrameType::picture, FakePictureCoder::encode(64, 48)));
    peer.sent.clear();
    // A picture and the current session are both there, so only the folder can fail. The peer
    // hears no recordingOn, because a recording that could not start must not be announced.
    peer.call->recordCamera("/nonexistent-tovi-folder/inner", peer.call->sessionID());
    EXPECT_FALSE(peer.call->state().recordingCamera);
    EXPECT_FALSE(peer.call->state().problem.empty());
    EXPECT_TRUE(peer.sent.empty());
}

TEST(ToviCall, ObserverHearsEveryChange) {
    ManualScheduler main;
    CallPeer peer(main);
    int changes = 0;
    peer.call->setObserver([&] { ++changes; });
    peer.call->receive(Bytes{6}); // nothing published changes
    EXPECT_EQ(changes, 0);
    peer.call->join();
    // One change for the join, although it sends two frames: the observer follows the published
    // state, not the traffic.
    EXPECT_EQ(changes, 1);
    peer.call->receive(Bytes{1});
    EXPECT_EQ(changes, 2);
}

// Two calls wired to each other through links the test pumps, so acknowledgements come late.
TEST(ToviCall, TwoPeersExchangeVoiceAndPicturesWithinTheFlowLimits) {
    ManualScheduler main;
    CallPeer a(main), b(main);
    auto pump = [&](CallPeer& from, CallPeer& to) {
        // The frames are taken out before delivery, so the list stays fixed while they are handed
        // over. Replies collect in the receiver's own list and wait for a pump the other way,
        // which is what makes acknowledgements late.
        auto frames = std::move(from.sent);
        from.sent.clear();
        for (const auto& f : frames) to.call->receive(f);
        return frames.size();
    };
    a.call->join();
    b.call->join();
    pump(a, b);
    pump(b, a);
    ASSERT_TRUE(a.call->connected() && b.call->connected());
    EXPECT_TRUE(a.call->state().supportsCameraRecording && b.call->state().supportsCameraRecording);
    a.switchOn(Source::microphone);
    a.switchOn(Source::camera);
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 10; ++i) a.speak();
        a.film();
        a.film();
        EXPECT_LE(a.call->voicePending(), 6);
        const auto delivered = pump(a, b);
        EXPECT_LE(delivered, 7u) << "six voice frames and one picture at most";
        pump(b, a); // the acknowledgements
        EXPECT_EQ(a.call->voicePending(), 0);
        EXPECT_FALSE(a.call->videoPending());
    }
    EXPECT_TRUE(b.call->state().picture);
    // Five rounds bring 30 voice frames, but with no completion reported only the first six are
    // scheduled. The speaker's limit is separate from the sender's, which is released by
    // acknowledgements.
    EXPECT_EQ(b.speaker->scheduled.size(), 6u) << "b's speaker plays nothing back in virtual time";
    a.call->leave();
    pump(a, b);
    EXPECT_FALSE(b.call->state().joined || b.call->state().peerJoined);
}
