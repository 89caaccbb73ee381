// Listening to the Mac and lending the microphone: what each switch sends, and that the
// microphone always stops when switched off, in view-only mode or when the host refuses input.

#include <gtest/gtest.h>

#include "session/HostSound.h"
#include "support/PortFixture.h"

namespace tovi {
namespace {

using testing::PortFixture;
using K = StreamMessageKind;

// Runs a HostSound against a fake audio output and a fake microphone, then judges it by the
// messages it sent and the counters the fakes keep. SoundWorld wires these together: tests feed in
// the Mac's reports through `audioState`, `hostMute` and `micState`, flip the switches, and read
// the history back with `sent`. Microphone callbacks take effect on the fixture's main queue, so a
// test that fires one must call `runPending` before checking the result.
struct FakeOutput final : ToviAudioOutput {
    std::optional<ToviMediaError> failure;
    // Points at SoundWorld's counter, so every output the factory makes adds to one total and a
    // test can read it without reaching into the player.
    int* scheduled;
    explicit FakeOutput(int* count, std::optional<ToviMediaError> fails) : failure(std::move(fails)), scheduled(count) {}
    std::optional<ToviMediaError> start() override { return failure; }
    bool running() const override { return !failure; }
    void schedule(std::vector<float>, Played) override { ++*scheduled; }
    void stop() override {}
};

// Like the real capture, a start while running is ignored and keeps the first callbacks.
struct FakeMic final : MicCapture {
    // Both count calls, not effects: a start ignored because the capture already runs still adds
    // one.
    int starts = 0, stops = 0;
    bool running = false;
    std::function<void(Bytes)> chunk;
    std::function<void(std::string)> error;
    void start(std::function<void(Bytes)> c, std::function<void(std::string)> e) override {
        ++starts;
        if (running) return;
        running = true;
        chunk = std::move(c);
        error = std::move(e);
    }
    void stop() override {
        // The callbacks stay set after a stop, which lets a test deliver a late chunk.
        ++stops;
        running = false;
    }
};

// Kept apart from the gtest fixture so that a table test can build a fresh one for each row. The
// device lambdas capture `this`, so an instance must stay where it was constructed.
struct SoundWorld {
    PortFixture fixture;
    HostState host{fixture.port()};
    int scheduled = 0;
    std::optional<ToviMediaError> playerFails;
    bool autoMute = true;
    std::shared_ptr<FakeMic> mic = std::make_shared<FakeMic>();
    int micsMade = 0;
    // Declared last because its initialiser uses the port, `host` and `devices()`, whose lambdas
    // refer to the fields above.
    std::shared_ptr<HostSound> sound = std::make_shared<HostSound>(fixture.port(), host, devices());

    SoundDevices devices() {
        SoundDevices devices;
        // `playerFails` is read when a player is made: setting it later changes the next player,
        // not one that already exists.
        devices.player = [this] {
            return std::make_shared<ToviAudioPlayer>(*fixture.main,
                                                     std::make_unique<FakeOutput>(&scheduled, playerFails));
        };
        // Hands out the same object each time, so `micsMade` is what shows whether HostSound asked
        // again or kept its capture.
        devices.microphone = [this] {
            ++micsMade;
            return mic;
        };
        devices.autoMuteHostWhenListening = [this] { return autoMute; };
        return devices;
    }
    // Compares the whole history of one kind in order; the order between different kinds is not
    // checked.
    std::vector<Bytes> sent(K kind) const {
        std::vector<Bytes> out;
        for (const auto& message : fixture.sentOf(kind)) out.push_back(message.payload);
        return out;
    }
    // The name is what makes the microphone usable. The same state with `nullopt` leads to the
    // `noVirtualInput` error instead.
    void micOffered() { host.micState({ToviMicState::idle, "Virtual In"}); }
};

struct SoundFixture : SoundWorld, ::testing::Test {};

TEST_F(SoundFixture, ListeningFollowsWhatTheMacOffers) {
    host.hostMute(0);
    // Before the Mac has reported any audio, switching on sends 0, starts no player and leaves the
    // Mac's mute alone.
    sound->listenToHost(true);
    EXPECT_FALSE(sound->playsHostAudio());
    EXPECT_EQ(sent(K::toviAudioState), std::vector<Bytes>{Bytes{0}});
    EXPECT_TRUE(sent(K::toviHostMute).empty());

    sound->audioState(Bytes{1});
    sound->listenToHost(true);
    EXPECT_TRUE(sound->playsHostAudio());
    EXPECT_EQ(sent(K::toviHostMute), std::vector<Bytes>{Bytes{1}});
    sound->audioPCM(Bytes(3840, 0));
    EXPECT_EQ(scheduled, 1);

    // Anything but 1 is "not sending now": listening stops, the rows stay offered.
    for (const Bytes& notSending : {Bytes{0}, Bytes{2}, Bytes{1, 1}, Bytes{}}) {
        // Switched on again in each round because the previous payload ended listening; the assert
        // makes sure that this payload causes the stop. `{1, 1}` begins with 1 but is two bytes
        // long, so it counts as not sending.
        sound->listenToHost(true);
        ASSERT_TRUE(sound->playsHostAudio());
        sound->audioState(notSending);
        EXPECT_TRUE(sound->hostSharesAudio());
        EXPECT_FALSE(sound->playsHostAudio());
    }
    // Sound arriving after listening stopped is dropped, so the count stays at 1.
    sound->audioPCM(Bytes(3840, 0));
    EXPECT_EQ(scheduled, 1);
    sound->tornDown();
    EXPECT_FALSE(sound->hostSharesAudio());
}

// The road the switch takes: off sends 0, the Mac answers 0, and switching on again plays.
TEST_F(SoundFixture, TheMacsAnswerToStoppingKeepsTheRows) {
    sound->audioState(Bytes{1});
    sound->listenToHost(true);
    sound->listenToHost(false);
    sound->audioState(Bytes{0}); // the Mac's answer to this device's 0
    EXPECT_TRUE(sound->hostSharesAudio());
    // Needs no new 1 from the Mac first: the earlier offer still holds after its 0.
    sound->listenToHost(true);
    EXPECT_TRUE(sound->playsHostAudio());
    sound->audioState(Bytes{1});
    sound->audioPCM(Bytes(3840, 0));
    EXPECT_EQ(scheduled, 1);
    // One message for each turn of the switch. The Mac's own 0 and 1 reports add none, otherwise
    // the two sides could answer each other endlessly.
    EXPECT_EQ(sent(K::toviAudioState), (std::vector<Bytes>{Bytes{1}, Bytes{0}, Bytes{1}}));
}

TEST_F(SoundFixture, AutoMuteOffAndAFailedStart) {
    // The Mac is already muted and auto-mute is off, so starting sends no mute message, yet
    // stopping still sends 0 to unmute it.
    host.hostMute(1);
    autoMute = false;
    sound->audioState(Bytes{1});
    sound->listenToHost(true);
    EXPECT_TRUE(sent(K::toviHostMute).empty());
    sound->listenToHost(false);
    EXPECT_EQ(sent(K::toviHostMute), std::vector<Bytes>{Bytes{0}});

    playerFails = ToviMediaError{"no output"};
    sound->listenToHost(true);
    EXPECT_FALSE(sound->playsHostAudio());
    EXPECT_EQ(sound->audioError(), "no output");
    // The last word to the Mac must be 0, or it would keep sending sound that nothing plays.
    EXPECT_EQ(sent(K::toviAudioState).back(), Bytes{0});
    sound->audioState(Bytes{0}); // the Mac answers the 0: the error stays shown with its rows
    EXPECT_TRUE(sound->hostSharesAudio());
    EXPECT_EQ(sound->audioError(), "no output");
}

TEST_F(SoundFixture, MicrophoneGatesAndTheVirtualInput) {
    sound->setRemoteMic(true);
    EXPECT_EQ(mic->starts, 0); // the Mac offers no microphone input yet
    host.micState({ToviMicState::idle, std::nullopt});
    sound->setRemoteMic(true);
    EXPECT_EQ(sound->remoteMicError(), HostSound::noVirtualInput);
    EXPECT_TRUE(sent(K::toviMicState).empty());
    micOffered();
    // View-only mode and the host's refusal are each tried with the other gate open, so either one
    // alone must block the start.
    fixture.viewOnly = true;
    sound->setRemoteMic(true);
    fixture.viewOnly = false;
    fixture.hostAllowsInput = false;
    sound->setRemoteMic(true);
    EXPECT_EQ(mic->starts, 0);
    fixture.hostAllowsInput = true;
    sound->setRemoteMic(true);
    sound->setRemoteMic(true);
    // The second "on" calls `start` again, which the running capture ignores. Chunks therefore
    // still arrive through the callbacks of the first start, and those must remain valid.
    EXPECT_EQ(mic->starts, 2);
    EXPECT_EQ(micsMade, 1); // the same capture object, still delivering through the first start
    mic->chunk(Bytes(1920, 7));
    fixture.main->runPending();
    EXPECT_EQ(sent(K::toviMicPCM).size(), 1u);
}

// Switching off always stops the capture and tells the Mac, even when the gates would stop an
// "on"; view-only mode and the host refusing input end a running capture the same way.
TEST_F(SoundFixture, TheMicrophoneAlwaysStops) {
    struct Row {
        const char* name;
        std::function<void(SoundWorld&)> end;
    };
    const Row rows[] = {
        {"off while connected", [](SoundWorld& f) { f.sound->setRemoteMic(false); }},
        {"off after the connection went",
         [](SoundWorld& f) {
             // The 0 is expected in the history even with the connection marked as gone: stopping
             // does not depend on being connected.
             f.fixture.connected = false;
             f.sound->setRemoteMic(false);
         }},
        {"off in view-only mode",
         [](SoundWorld& f) {
             f.fixture.viewOnly = true;
             f.sound->setRemoteMic(false);
         }},
        {"view-only switched on",
         [](SoundWorld& f) {
             f.fixture.viewOnly = true;
             // No switch is touched here; this call alone has to end the running capture once the
             // gate has closed.
             f.sound->inputGatesChanged();
         }},
        {"the host refuses input",
         [](SoundWorld& f) {
             f.fixture.hostAllowsInput = false;
             f.sound->inputGatesChanged();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row keeps closed gates and old messages from leaking, so exactly
        // one stop and the history 1, 0 can be expected.
        SoundWorld f;
        f.micOffered();
        f.sound->setRemoteMic(true);
        // Without a running capture the checks after `end` would prove nothing about stopping.
        ASSERT_TRUE(f.sound->capturing());
        row.end(f);
        EXPECT_FALSE(f.sound->capturing());
        EXPECT_EQ(f.mic->stops, 1);
        EXPECT_EQ(f.sent(K::toviMicState), (std::vector<Bytes>{Bytes{1}, Bytes{0}}));
        // A chunk that comes after the stop must not reach the Mac, even though the callback can
        // still be called.
        f.mic->chunk(Bytes(1920, 7));
        f.fixture.main->runPending();
        EXPECT_TRUE(f.sent(K::toviMicPCM).empty());
    }
}

TEST_F(SoundFixture, ACaptureErrorKeepsTheObjectAndTheHostsUnavailableDropsIt) {
    micOffered();
    sound->setRemoteMic(true);
    mic->error("permission refused");
    fixture.main->runPending();
    EXPECT_EQ(sound->remoteMicError(), "permission refused");
    EXPECT_EQ(sound->micCapture(), mic);
    // A failed capture also tells the Mac 0, just as switching off does.
    EXPECT_EQ(sent(K::toviMicState).back(), Bytes{0});
    // Trying again after an error reuses the kept object, hence two starts on the same `mic`.
    sound->setRemoteMic(true);
    EXPECT_EQ(mic->starts, 2);
    // Unlike a local error, this releases the capture object itself.
    sound->micUnavailable();
    EXPECT_FALSE(sound->micCapture());
    EXPECT_FALSE(sound->capturing());
}

} // namespace
} // namespace tovi
