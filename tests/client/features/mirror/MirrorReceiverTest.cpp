// The screen-mirror receiver against a sharing device on VPN addresses that exist only inside a
// network namespace this program makes for itself (lo with 100.64.0.1); without the privilege
// the tests skip. The main queue is a ManualScheduler: the 10-second dial limit passes in
// virtual time. The sound output and the movie are fakes that keep what they were given.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MirrorSharer.h"
#include "MirrorStillSample.h"
#include "ToviMirrorReceiver.h"
#include "tovi/core/BigEndian.h"

using namespace tovi;
using namespace std::chrono_literals;
using testhost::MirrorSharer;

namespace {

// SetUpTestSuite puts this same address on lo, so the listener can bind it and both ends can dial
// it inside the namespace.
constexpr const char* tailHost = "100.64.0.1";
// Set once for the suite and read by every SetUp; while it is false the tests skip before anything
// is built.
bool namespaceReady = false;

// The test and the fake outputs share this object, so the count can still be read after the player
// has dropped its output.
struct Sound {
    int scheduled = 0;
    bool refuses = false;
};

class FakeOutput : public ToviAudioOutput {
public:
    explicit FakeOutput(std::shared_ptr<Sound> sound) : sound_(std::move(sound)) {}
    std::optional<ToviMediaError> start() override {
        // The flag is read when the output starts, not when it is made, so a test may set it at
        // any time before the first sound arrives.
        if (sound_->refuses) return ToviMediaError{"no sound output"};
        running_ = true;
        return std::nullopt;
    }
    bool running() const override { return running_; }
    void schedule(std::vector<float>, Played played) override {
        ++sound_->scheduled;
        // The buffer is reported as played before schedule returns, so the player never has sound
        // waiting on a device that does not exist.
        played();
    }
    void stop() override { running_ = false; }

private:
    std::shared_ptr<Sound> sound_;
    bool running_ = false;
};

// What the fake movies leave behind. The fixture holds it by shared pointer, so it outlives the
// movie and the receiver that made it.
struct Film {
    std::vector<MirrorStill> frames;
    std::vector<Seconds> times;
    std::filesystem::path folder;
    // When set, append returns this text and keeps neither the picture nor its time.
    std::optional<std::string> appendFails;
    std::function<void(MirrorCameraMovie::Outcome)> pending; // a finish not yet reported
    int finished = 0;
};

class FakeMovie : public MirrorCameraMovie {
public:
    explicit FakeMovie(std::shared_ptr<Film> film) : film_(std::move(film)) {}
    std::optional<std::string> append(const MirrorStill& still, Seconds at) override {
        if (film_->appendFails) return film_->appendFails;
        film_->frames.push_back(still);
        film_->times.push_back(at);
        return std::nullopt;
    }
    void finish(std::function<void(Outcome)> completion) override {
        ++film_->finished;
        // The completion is kept, not called. The test calls film->pending itself, which lets it
        // look at the state between the end of a recording and the end of saving, and choose the
        // outcome.
        film_->pending = std::move(completion);
    }

private:
    std::shared_ptr<Film> film_;
};

class MirrorReceiverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // unshare moves the calling thread alone, and threads started later inherit its namespace.
        // It therefore has to happen here, before SetUp starts the network thread; otherwise that
        // thread would stay in the old namespace, where the address is missing.
        if (::unshare(CLONE_NEWNET) != 0) return;
        // A new network namespace starts with lo down and without this address. The child process
        // inherits the namespace, so the ip commands act on it and not on the computer's own
        // network.
        namespaceReady = std::system("ip link set lo up && ip addr add 100.64.0.1/32 dev lo") == 0;
    }
    void SetUp() override {
        if (!namespaceReady) GTEST_SKIP() << "no network namespace with a VPN address";
        thread = std::make_shared<net::NetworkThread>("test.mirror");
        ToviMirrorReceiver::Seams seams;
        seams.thread = thread;
        seams.makePlayer = [this] {
            // The lambda copies the shared pointer, so each output made later reports into the
            // fixture's one Sound.
            return ToviAudioPlayer::create(
                main, [sound = sound](int, int) { return std::make_unique<FakeOutput>(sound); });
        };
        seams.makeMovie = [this](const MirrorStill& first,
                                 const std::filesystem::path& folder) -> std::variant<std::shared_ptr<MirrorCameraMovie>, std::string> {
            // This folder name selects the failure: the string alternative stands for a movie that
            // could not be created. No folder is ever touched on disk.
            if (folder == "/unwritable") return std::string("Permission denied");
            film->folder = folder;
            // Frames start over with each movie, while finished keeps counting across movies, so a
            // test can tell whether a second one was completed.
            film->frames.clear();
            (void)first;
            return std::make_shared<FakeMovie>(film);
        };
        seams.show = [this](const MirrorStill& still, const Uuid& session) {
            shown.push_back(still);
            shownIn = session;
        };
        seams.blank = [this] { ++blanks; };
        // The answer ignores the still, because the sample's parameter sets are not meant to be
        // decoded. Tests change declared to choose the size the receiver believes.
        seams.stillSize = [this](const MirrorStill&) { return declared; };
        seams.showImage = [this](const Bytes& image, const Uuid&) { images.push_back(image); };
        receiver = ToviMirrorReceiver::make(main, std::move(seams));
        receiver->changed = [this] { statuses.push_back(receiver->state().status); };
    }
    // The receiver goes before its peer, and the queue runs last, so work that both left on it is
    // done while the fixture's members still exist. In a skipped test both pointers are null and
    // the resets do nothing.
    void TearDown() override {
        receiver.reset();
        sharer.reset();
        main.runPending();
    }

    // Runs the main queue by hand until done holds, sleeping 1 ms between rounds so the network
    // thread can work. The limit is real time; the receiver's own time limits move with
    // main.advance. The condition is tested before the limit, so it gets at least one look after a
    // run of the queue.
    template <typename Done>
    bool spin(Done done, std::chrono::milliseconds limit = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            main.runPending();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(1ms);
        }
    }
    // The condition never holds, so this takes the full 100 ms. It gives late work from the
    // network thread time to arrive before a check that nothing happened, or before the next link
    // is made.
    void settle() { spin([] { return false; }, 100ms); }
    const ToviMirrorReceiver::State& state() const { return receiver->state(); }

    // A sharer waiting with a viewing code, and the receiver watching it.
    void watch(bool audio = false, bool camera = false) {
        // Making the sharer does not yield its code at once, hence the wait below. A failed ASSERT
        // in this helper returns from the helper only; the test body goes on.
        sharer = MirrorSharer::share(tailHost, audio, camera, main, thread);
        ASSERT_TRUE(spin([&] { return sharer->viewingCode().has_value(); }));
        // The blank and the newline imitate a code pasted with stray space, so the link comes up
        // only if the receiver trims them.
        receiver->watch(" " + *sharer->viewingCode() + "\n");
        EXPECT_TRUE(state().active);
        // Checked before the queue runs again: watch itself must set this state, not a later
        // callback.
        EXPECT_EQ(state().status, MirrorStatus::connecting);
        // Both ends have to report the link, since a test sends from the sharer right after this
        // returns.
        ASSERT_TRUE(spin([&] { return state().status == MirrorStatus::receiving && sharer->linked(); }));
    }
    // The receiver listening, and a sharer joining by its invitation.
    void listen(bool audio) {
        receiver->start(tailHost, audio);
        EXPECT_EQ(state().status, MirrorStatus::waitingForBroadcast);
        // The invitation is not expected directly after start, so the queue has to run before it
        // can be read.
        ASSERT_TRUE(spin([&] { return state().invite.has_value(); }));
        const auto invite = ToviMirrorInvite::fromText(*state().invite);
        ASSERT_TRUE(invite);
        EXPECT_EQ(invite->supportsAudio, audio);
        sharer = MirrorSharer::join(*invite, main, thread);
        ASSERT_TRUE(spin([&] { return state().status == MirrorStatus::receiving && sharer->linked(); }));
        // Once a sharer has joined, the invitation must be withdrawn from the state.
        EXPECT_FALSE(state().invite);
    }
    // Waits for the run to become inactive and then compares the whole status, not its ending. If
    // the run stays active until the limit, the result is false whatever the status says.
    bool endsWith(std::string_view status) {
        return spin([&] { return !state().active; }) && state().status == status;
    }
    // The seed is written into the still's bytes, so stills with different seeds compare unequal
    // and a test can tell which one arrived.
    void sendStill(std::uint8_t seed = 0) { sharer->sendPicture(MirrorFrames::body(tovi::testing::stillSample(seed))); }

    // Declared first, so it is destroyed last, after the receiver and the sharer that were given a
    // reference to it.
    ManualScheduler main;
    std::shared_ptr<net::NetworkThread> thread;
    std::shared_ptr<Sound> sound = std::make_shared<Sound>();
    std::shared_ptr<Film> film = std::make_shared<Film>();
    std::shared_ptr<ToviMirrorReceiver> receiver;
    std::shared_ptr<MirrorSharer> sharer;
    // HEVC stills land here through show, while PNG and JPEG bytes land in images through
    // showImage. The two sizes thus tell which path a picture took.
    std::vector<MirrorStill> shown;
    std::vector<Bytes> images;
    // The size every HEVC still announces.
    std::optional<std::pair<int, int>> declared = std::pair{1280, 800};
    Uuid shownIn;
    int blanks = 0;
    std::vector<std::string> statuses;
};

} // namespace

TEST_F(MirrorReceiverTest, WatchingShowsPicturesUntilTheSharerLeaves) {
    watch();
    // Kept while the run lasts, because the end of the run replaces it, as the last check of this
    // test shows.
    const auto run = receiver->sessionID();
    sendStill(1);
    sendStill(2);
    ASSERT_TRUE(spin([&] { return shown.size() == 2; }));
    // Comparing the second still with seed 2 checks both the content and the order of arrival.
    EXPECT_EQ(shown[1], tovi::testing::stillSample(2));
    EXPECT_EQ(shownIn, run);
    EXPECT_TRUE(state().picture);
    EXPECT_TRUE(sharer->received().empty()) << "no sound announced, so no preference is sent";

    sharer->end();
    EXPECT_TRUE(endsWith(MirrorStatus::ended));
    EXPECT_FALSE(state().picture);
    EXPECT_GE(blanks, 1);
    EXPECT_NE(receiver->sessionID(), run);
}

TEST_F(MirrorReceiverTest, ListeningTakesAJoiningSharerAndItsSound) {
    listen(true);
    // The sharer collects the receiver's sound preferences as bytes, 1 for wanted and 0 for not
    // wanted, so the list is also the history of the switches.
    ASSERT_TRUE(spin([&] { return sharer->received() == Bytes{1}; })) << "the sound is wanted";
    // 3840 bytes is a multiple of 4, as a sound packet's length has to be.
    std::vector<std::uint8_t> packet(3840, 0x10);
    sharer->sendAudio(packet);
    ASSERT_TRUE(spin([&] { return sound->scheduled == 1; }));

    receiver->setPlaysAudio(false);
    ASSERT_TRUE(spin([&] { return sharer->received() == Bytes{1, 0}; }));
    sharer->sendAudio(packet); // dropped: the user switched the sound off
    sharer->sendAudio({});      // the sharer's sound ends
    // The end of the sound follows the dropped packet on the same link. Once it has taken effect
    // the packet has been dealt with too, so the count below is final.
    ASSERT_TRUE(spin([&] { return !state().supportsAudio; }));
    EXPECT_EQ(sound->scheduled, 1);
    receiver->setPlaysAudio(true); // nothing to switch on any more
    // The still is there to keep the link busy and let time pass before the check that no further
    // preference byte went out.
    sendStill();
    ASSERT_TRUE(spin([&] { return shown.size() == 1; }));
    EXPECT_FALSE(state().playsAudio);
    EXPECT_EQ(sharer->received(), (Bytes{1, 0}));
    EXPECT_TRUE(state().active);
}

TEST_F(MirrorReceiverTest, SoundThatCannotPlayIsSwitchedOffAndTheBroadcastGoesOn) {
    sound->refuses = true;
    watch(true);
    EXPECT_TRUE(state().supportsAudio);
    EXPECT_FALSE(state().playsAudio) << "watching starts without sound";
    // A run watched with the sound off says so right away, which is why the later switch appears
    // as the second byte.
    ASSERT_TRUE(spin([&] { return sharer->received() == Bytes{0}; }));
    receiver->setPlaysAudio(true);
    ASSERT_TRUE(spin([&] { return sharer->received() == Bytes{0, 1}; }));
    sharer->sendAudio(Bytes(400, 1));
    // The refusal shows up as a status while the run stays active: the output is started for the
    // first packet, not when the switch is set.
    ASSERT_TRUE(spin([&] { return state().status == MirrorStatus::cannotPlay; }));
    EXPECT_FALSE(state().playsAudio);
    // The receiver takes its wish back, so the sharer need not go on sending sound that nobody
    // hears.
    ASSERT_TRUE(spin([&] { return sharer->received() == Bytes{0, 1, 0}; }));
    sendStill();
    EXPECT_TRUE(spin([&] { return shown.size() == 1; }));
    EXPECT_TRUE(state().active);
}

// What the sharer sends, and the status the link ends with.
TEST_F(MirrorReceiverTest, BadFramesEndTheLinkWithTheirStatus) {
    struct Case {
        const char* name;
        bool audio, camera;
        Bytes bytes;
        std::string_view status;
        bool thenEnds = false; // the sharer closes the link after the bytes
    };
    // The header announces 10 bytes but 3 follow. The receiver would go on waiting for the rest,
    // so this case needs the sharer to close the link.
    Bytes shortPicture{0x00, 0x00, 0x00, 0x0A, 1, 2, 3};
    // Here the length of 5 is right and the body is complete, so it is refused for its content and
    // not for its size.
    Bytes junkPicture{0x00, 0x00, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'};
    // The header is four bytes, big-endian, with 0x80 in the first byte for sound, 0x40 for a
    // permission and neither for a picture. {0x80, 0, 0x80, 4} is thus sound of 0x8004 = 32772
    // bytes, a multiple of 4 and refused for length alone. {0x00, 0x08, 0x00, 0x01} is a picture
    // of 524289 bytes, one more than 512 KiB.
    const Case cases[] = {
        {"permission on a plain code", false, false, {0x40, 0, 0, 0}, MirrorStatus::badFrameSize},
        {"a second permission", false, true, {0x40, 0, 0, 0, 0x40, 0, 0, 0}, MirrorStatus::badFrameSize},
        {"audio not a multiple of 4", true, false, {0x80, 0, 0, 6}, MirrorStatus::badAudio},
        {"audio too long", true, false, {0x80, 0, 0x80, 4}, MirrorStatus::badAudio},
        {"audio without sound", false, false, {0x80, 0, 0, 4, 1, 2, 3, 4}, MirrorStatus::badAudio},
        {"picture too large", false, false, {0x00, 0x08, 0x00, 0x01}, MirrorStatus::badFrameSize},
        {"picture of nothing", false, false, {0, 0, 0, 0}, MirrorStatus::badFrameSize},
        {"no picture inside", false, false, junkPicture, MirrorStatus::pictureBroken},
        {"picture cut short", false, false, shortPicture, MirrorStatus::pictureBroken, true},
        {"header cut short", false, false, {0x00, 0x00}, MirrorStatus::ended, true},
    };
    // One receiver goes through all the cases, so each also shows that it can watch again after
    // the previous link failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch(c.audio, c.camera);
        sharer->sendRaw(c.bytes);
        if (c.thenEnds) sharer->end();
        EXPECT_TRUE(endsWith(c.status)) << state().status;
        // In the second camera frame's case the first permission was valid, and it must still be
        // gone when the link has ended.
        if (c.camera) {
            EXPECT_FALSE(state().permitsCameraRecording);
        }
        // The old sharer goes and its remaining callbacks run out before the next watch, so they
        // cannot disturb the new link.
        sharer.reset();
        settle();
    }
}

// A file that cannot be opened gives empty Bytes and no error.
Bytes corpusPicture(const char* name) {
    std::ifstream in(std::filesystem::path(TOVI_SOURCE_DIR) / "fuzz/corpus/HostPicture" / name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}
// Puts the four-byte big-endian length before a body: 300 bytes give 00 00 01 2C. For the small
// files used here the first byte stays 0, which marks the frame as a picture.
Bytes framed(const Bytes& body) {
    Bytes out{std::uint8_t(body.size() >> 24), std::uint8_t(body.size() >> 16), std::uint8_t(body.size() >> 8),
              std::uint8_t(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// PNG and JPEG stills are shown like HEVC ones; a still announcing more than 4096 on a side, or a
// picture whose structure declares more than it holds, ends the link before any decoder runs.
TEST_F(MirrorReceiverTest, StillsOfEveryFormatWithinTheSizeCap) {
    watch();
    // Exactly the largest side allowed; the still must be shown, so the cap includes 4096 itself.
    declared = std::pair{4096, 4096};
    sendStill(1);
    sharer->sendRaw(framed(corpusPicture("small.png")));
    sharer->sendRaw(framed(corpusPicture("small.jpg")));
    // The HEVC still was sent first on the same link, so by the time both images have arrived it
    // has been handled as well.
    ASSERT_TRUE(spin([&] { return images.size() == 2; }));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(images[0], corpusPicture("small.png"));
    EXPECT_TRUE(state().picture);
    EXPECT_EQ(state().status, MirrorStatus::receiving);
    sharer.reset();
    settle();

    auto hugePng = corpusPicture("small.png");
    // In a PNG the width lies at byte 16 and the height at byte 20, both big-endian, and 00 00 20
    // 00 is 8192. The header's checksum is not renewed, so the expected status has to come from
    // the size and not from decoding.
    for (int at : {16, 20}) std::copy_n(Bytes{0, 0, 0x20, 0}.begin(), 4, hugePng.begin() + at); // 8192 x 8192
    // An empty image means an HEVC still is sent and hevc is the size reported for it. 4097 x 16
    // has a small area, so it shows that one long side is enough to be refused.
    const struct {
        const char* name;
        std::optional<std::pair<int, int>> hevc;
        Bytes image;
        std::string_view status;
    } cases[] = {
        {"HEVC of 8192 x 8192", std::pair{8192, 8192}, {}, MirrorStatus::badFrameSize},
        {"HEVC of 4097 x 16", std::pair{4097, 16}, {}, MirrorStatus::badFrameSize},
        {"HEVC of no readable size", std::nullopt, {}, MirrorStatus::pictureBroken},
        {"PNG of 8192 x 8192", std::nullopt, hugePng, MirrorStatus::badFrameSize},
        {"PNG whose text declares 1.9 GB", std::nullopt, corpusPicture("png-text-bomb"), MirrorStatus::pictureBroken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch();
        declared = c.hevc;
        images.clear();
        if (c.image.empty()) sendStill(2);
        else sharer->sendRaw(framed(c.image));
        EXPECT_TRUE(endsWith(c.status)) << state().status;
        // A refused image must not get as far as showImage, beyond which a decoder would see it.
        EXPECT_TRUE(images.empty());
        sharer.reset();
        settle();
    }
}

TEST_F(MirrorReceiverTest, CodesThatNameNoSharer) {
    // A code this computer cannot dial says what is wrong with it.
    receiver->watch("view|192.168.1.5|4000|" + std::string(44, 'A'));
    EXPECT_FALSE(state().active);
    EXPECT_EQ(state().status, "觀看邀請的位址 192.168.1.5 不是 Tailscale 位址：分享裝置需開啟 Tailscale，這台電腦才連得上");
    const std::string tail = tailHost;
    // The invitation's text is the host, then |9|, then the key. Skipping the host and those three
    // characters leaves a valid key, so each code below is wrong in one chosen place.
    const std::string key = ToviMirrorInvite(tail, 9, Bytes(32, 1), false).text().substr(tail.size() + 3);
    // The fourth code is a complete listening invitation without the leading word, which is not a
    // viewing code. 70000 lies above the highest port, 65535, and key.substr(4) makes the key too
    // short.
    const struct {
        std::string code;
        std::string_view status;
    } codes[] = {
        {"", MirrorStatus::pasteViewingCode},
        {"  \n", MirrorStatus::pasteViewingCode},
        {"https://example.invalid/view", MirrorStatus::notAViewingCode},
        {tail + "|9|" + key, MirrorStatus::notAViewingCode},
        {"view|" + tail + "|9", MirrorStatus::incompleteCode},
        {"view|" + tail + "|9|" + key + "|more", MirrorStatus::incompleteCode},
        {"view|" + tail + "|0|" + key, MirrorStatus::badPort},
        {"view|" + tail + "|70000|" + key, MirrorStatus::badPort},
        {"view|" + tail + "|x|" + key, MirrorStatus::badPort},
        {"view|" + tail + "|9|" + key.substr(4), MirrorStatus::badKey},
        {"viewcam|av|" + tail + "|9|" + key, MirrorStatus::cameraCodeWithSound},
    };
    // The same receiver takes every code, and none of them may start a run, so the status is
    // simply replaced each time.
    for (const auto& c : codes) {
        receiver->watch(c.code);
        EXPECT_FALSE(state().active) << c.code;
        EXPECT_EQ(state().status, c.status) << c.code;
    }

    // A code of the right form whose port takes nothing: the dial waits, and the limit ends it.
    const ToviMirrorInvite nobody(tailHost, 9, Bytes(32, 1), false);
    receiver->watch(nobody.viewingCode());
    EXPECT_TRUE(state().active);
    // 100 ms of real time pass while the virtual clock stands still, so the dial must still be
    // waiting afterwards.
    settle();
    EXPECT_TRUE(state().active);
    // Exactly the limit is enough: the run has ended when advance returns, with no further turn of
    // the queue.
    main.advance(10s);
    EXPECT_FALSE(state().active);
    EXPECT_EQ(state().status, MirrorStatus::unreachable);

    receiver->start("192.168.1.5", false);
    EXPECT_FALSE(state().active);
    // The namespace does not have this address, so binding fails and the system's own error text
    // becomes the status.
    EXPECT_EQ(state().status, "Cannot assign requested address");

    // An invitation nobody takes runs out with the listener's text.
    receiver->start(tailHost, false);
    ASSERT_TRUE(spin([&] { return state().invite.has_value(); }));
    main.advance(120s);
    EXPECT_FALSE(state().active);
    EXPECT_FALSE(state().invite);
    EXPECT_EQ(state().status, ToviMirrorListener::invitationExpiredText);
}

TEST_F(MirrorReceiverTest, CameraRecordingRunsOnlyInItsOwnRun) {
    watch(false, true);
    // With the right identifier in hand, the first two refusals can only come from the missing
    // permission and then the missing picture.
    const auto before = receiver->sessionID();
    receiver->recordCamera("/tmp/movies", before);
    EXPECT_FALSE(state().recordingCamera) << "no permission yet";
    sharer->sendPermission();
    ASSERT_TRUE(spin([&] { return state().permitsCameraRecording; }));
    receiver->recordCamera("/tmp/movies", before);
    EXPECT_FALSE(state().recordingCamera) << "no picture yet";
    sendStill(1);
    ASSERT_TRUE(spin([&] { return state().picture; }));

    receiver->recordCamera("/tmp/movies", Uuid::random());
    EXPECT_FALSE(state().recordingCamera) << "another run's identifier";
    receiver->recordCamera("/tmp/movies", receiver->sessionID());
    // recordCamera takes effect before it returns, so the state is read without running the queue.
    ASSERT_TRUE(state().recordingCamera);
    EXPECT_EQ(film->folder, "/tmp/movies");
    ASSERT_EQ(film->frames.size(), 1u) << "the current picture first";
    // The sharer learns of the recording through the same list of bytes: 1 when it starts and 0
    // when it stops.
    ASSERT_TRUE(spin([&] { return sharer->received() == Bytes{1}; }));
    sendStill(2);
    ASSERT_TRUE(spin([&] { return film->frames.size() == 2; }));
    EXPECT_EQ(film->frames[1], tovi::testing::stillSample(2));

    // Stopping the run tells the sharer before the link goes, then the movie is written out.
    receiver->stop("done");
    EXPECT_FALSE(state().recordingCamera);
    // Saving lasts until the movie reports its outcome, which the fake holds back, so the receiver
    // stays in this state after the run is over.
    EXPECT_TRUE(state().savingCameraMovie);
    EXPECT_EQ(film->finished, 1);
    // The bytes are compared after the sharer has seen the end of the link, when nothing more can
    // arrive. The closing 0 must therefore have been sent before the link went.
    ASSERT_TRUE(spin([&] { return sharer->ended(); }));
    EXPECT_EQ(sharer->received(), (Bytes{1, 0}));
    film->pending(std::filesystem::path("/tmp/movies/Tovi-Camera-X.mov"));
    main.runPending();
    EXPECT_FALSE(state().savingCameraMovie);
    // The result names the file without its folder, and it leaves the status that stop was given
    // as it was.
    EXPECT_EQ(state().movieResult, "已儲存 Tovi-Camera-X.mov");
    EXPECT_EQ(state().status, "done");

    // A folder chosen for the run that ended starts nothing in the next one.
    const auto ended = receiver->sessionID();
    watch(false, true);
    sharer->sendPermission();
    sendStill(3);
    ASSERT_TRUE(spin([&] { return state().picture && state().permitsCameraRecording; }));
    receiver->recordCamera("/tmp/movies", ended);
    EXPECT_FALSE(state().recordingCamera);
    EXPECT_EQ(film->finished, 1);
}

TEST_F(MirrorReceiverTest, AMovieThatCannotBeWrittenStopsTheRecordingOnly) {
    watch(false, true);
    sharer->sendPermission();
    sendStill();
    ASSERT_TRUE(spin([&] { return state().picture && state().permitsCameraRecording; }));
    receiver->recordCamera("/unwritable", receiver->sessionID());
    EXPECT_FALSE(state().recordingCamera);
    // The movie was never made, so its error appears at once and there is nothing to finish.
    EXPECT_EQ(state().movieResult, "Permission denied");

    receiver->recordCamera("/tmp/movies", receiver->sessionID());
    ASSERT_TRUE(state().recordingCamera);
    // Set after the recording has started, so the current picture is already in the movie and the
    // next one is the first to fail.
    film->appendFails = "No space left on device";
    sendStill(4);
    ASSERT_TRUE(spin([&] { return !state().recordingCamera; }));
    EXPECT_EQ(state().movieResult, "No space left on device");
    // A movie that stops taking pictures is still finished, to keep what it holds. The outcome of
    // that finish then replaces the earlier reason.
    EXPECT_TRUE(state().savingCameraMovie);
    film->pending(std::string("The file couldn’t be saved."));
    main.runPending();
    EXPECT_EQ(state().movieResult, "The file couldn’t be saved.");
    EXPECT_TRUE(state().active) << "the broadcast goes on";
    // One pair of bytes for two attempts: the recording that never began was not announced to the
    // sharer.
    ASSERT_TRUE(spin([&] { return sharer->received() == Bytes{1, 0}; }));
}

TEST_F(MirrorReceiverTest, AFailedDecodeEndsOnlyItsOwnRun) {
    watch();
    sendStill();
    ASSERT_TRUE(spin([&] { return state().picture; }));
    // A decoder may report late, so a failure carrying an identifier other than the current one
    // has to be ignored.
    receiver->pictureFailed(Uuid::random());
    EXPECT_TRUE(state().active);
    receiver->pictureFailed(shownIn);
    EXPECT_FALSE(state().active);
    EXPECT_EQ(state().status, MirrorStatus::pictureBroken);
}

TEST_F(MirrorReceiverTest, AReceiverDroppedMidRunLeavesNothingRunning) {
    watch(false, true);
    sharer->sendPermission();
    sendStill();
    ASSERT_TRUE(spin([&] { return state().picture && state().permitsCameraRecording; }));
    receiver->recordCamera("/tmp/movies", receiver->sessionID());
    // The receiver goes while linked and recording, without stop being called. The sharer must
    // still see the link close.
    receiver.reset();
    EXPECT_TRUE(spin([&] { return sharer->ended(); }));
    // A finish that reports after the receiver is gone reaches nothing.
    if (film->pending) film->pending(std::string("late"));
    main.runPending();
}
