// tovi-connect against the reference host on loopback, as outside scripts drive it: the greeting
// first, connected by the first window list, pictures decoded through the view's sinks, and a
// wrong pin ending with the pinning status.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "support/HostRecord.h"
#include "support/Program.h"

namespace tovi {
namespace {

using testing::Program;

// Runs the tovi-connect program against a newly started reference host in each test, and judges it
// by its exit status, its printed lines and the record the host writes. SetUp starts the host and
// reads the address and key it prints; connect() puts the address on the command line and the
// tests add the key as the pin, so both depend on SetUp having passed. Printed lines are looked at
// after finish() has returned, and the record is read after the host has been stopped, so neither
// is still growing.
struct ConnectProgramTest : ::testing::Test {
    // The process number and the test's name make the folder unique, so tests running side by side
    // do not share a key file or a record. The fixture is built anew for each test, so the current
    // test's name is already known here.
    std::string folder = (std::filesystem::temp_directory_path() /
                          ("tovi-connect-" + std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                             .string();
    // Built from folder, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    std::string record = folder + "/record.jsonl";
    std::unique_ptr<Program> host;
    std::string address, key;

    void SetUp() override {
        std::filesystem::create_directories(folder);
        // Port 0 lets the system pick a free port, so the real address is known only from the line
        // the host prints.
        host = std::make_unique<Program>(std::vector<std::string>{"--listen", "127.0.0.1:0", "--no-bonjour", "--open-door",
                                                                  "--size", "320x180", "--fps", "30", "--record", record});
        const auto listening = host->await(std::regex(R"(listening on (127\.0\.0\.1:\d+))"));
        // A fatal failure here makes gtest skip the test's body, so no test runs with an empty
        // address or key; TearDown still runs.
        ASSERT_TRUE(listening);
        address = (*listening)[1];
        const auto fingerprint = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        ASSERT_TRUE(fingerprint);
        key = (*fingerprint)[1];
    }
    void TearDown() override {
        // The host goes first, as its record file lies in the folder deleted next.
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // The extra arguments follow the address and the device key. Each call within one test names
    // the same key file.
    Program connect(std::vector<std::string> extra) {
        std::vector<std::string> arguments{address, "--device-key", folder + "/device.key"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Program(arguments, std::string(TOVI_BINARY_DIR) + "/client/tools/tovi-connect");
    }
    // Compares whole lines, so a longer line that merely contains the text does not count.
    static bool has(const Program& program, const std::string& line) {
        const auto& lines = program.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The expression has to match the whole line, so the running lines with shown and queued
    // counts are passed over and only the total counts. Returns -1 when no total was printed,
    // which a test can tell from a printed 0.
    static long decodedInAll(const Program& program) {
        std::smatch match;
        for (const auto& line : program.lines())
            if (std::regex_match(line, match, std::regex(R"(pictures: decoded (\d+) in all)"))) return std::stol(match[1]);
        return -1;
    }
};

TEST_F(ConnectProgramTest, GreetsConnectsOnTheWindowListAndDecodesPictures) {
    // 2.5 s at 30 pictures a second is about 75, so asking for more than 10 below leaves room for
    // a slow start.
    auto program = connect({"--pin", key, "--for", "2.5", "--no-window"});
    EXPECT_EQ(program.finish(20), 0);
    EXPECT_TRUE(has(program, "state: connected=true"));
    EXPECT_TRUE(has(program, "state: status=Connected to " + address));
    EXPECT_TRUE(has(program, "state: macName=Test Mac"));
    EXPECT_TRUE(has(program, "state: videoSize=320x180")); // parameter sets reached the view
    EXPECT_GT(decodedInAll(program), 10);
    // Without a window nothing takes the pictures: at most the newest one waits.
    for (const auto& line : program.lines()) {
        // rfind with position 0 is a test for the prefix. The total starts with the same words but
        // has no shown count, so it is left out.
        if (line.rfind("pictures: decoded", 0) == 0 && line.find("in all") == std::string::npos) {
            EXPECT_NE(line.find("shown 0, queued"), std::string::npos) << line;
        }
    }

    ASSERT_TRUE(host->stop());
    const auto kinds = testing::recordedKinds(record);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "hello");
    // After the first window list, the viewport of a 1280 × 720 stand-in window and the menu request.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "viewport"), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "fetchMenu"), kinds.end());
    // This loop checks the viewports there are and would pass with none; the search above makes
    // sure that there is at least one.
    for (const auto& line : testing::hostRecord(record)) {
        if (line["kind"] == "viewport") {
            EXPECT_EQ(line["payload"]["width"], 1280.0);
        }
    }
}

TEST_F(ConnectProgramTest, EverySessionGetsItsViewportAndTheGreetingAndStatisticsNameThisComputerAlike) {
    // The host drops each session 2.5 s in; the program dials it again by itself.
    host.reset();
    // The host from SetUp never drops a session, so it is replaced. It is let go first because
    // both write to the same record path, and the address and key are read again since the new
    // host picks its own port.
    host = std::make_unique<Program>(std::vector<std::string>{"--listen", "127.0.0.1:0", "--no-bonjour", "--open-door",
                                                              "--size", "320x180", "--fps", "30", "--record", record,
                                                              "--drop-after", "2.5"});
    const auto listening = host->await(std::regex(R"(listening on (127\.0\.0\.1:\d+))"));
    const auto fingerprint = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(listening && fingerprint);
    address = (*listening)[1];
    key = (*fingerprint)[1];
    // 9 s holds the first 2.5 s session, its drop and at least one new dial, which is all that the
    // check for two hellos asks.
    auto program = connect({"--pin", key, "--for", "9", "--no-window"});
    program.finish(30);
    ASSERT_TRUE(host->stop());
    int hellos = 0, viewportsAfterHello = 0;
    // This starting value is never counted for a session: the hellos > 0 test skips it at the
    // first hello, and with no hello the ASSERT_GE below ends the test.
    bool viewportSinceHello = true;
    std::set<std::string> names;
    for (const auto& line : testing::hostRecord(record)) {
        const auto kind = line.value("kind", "");
        if (kind == "hello") {
            // A hello closes the session before it. For hello, viewport, hello, viewport the
            // second hello counts 1 and the line after the loop counts the last session, giving 2
            // for 2 hellos. A session without a viewport leaves the count one short.
            if (hellos > 0 && viewportSinceHello) ++viewportsAfterHello;
            ++hellos;
            viewportSinceHello = false;
            names.insert(line["payload"].value("device", ""));
        }
        if (kind == "viewport") viewportSinceHello = true;
        // A message without a device name adds an empty string, which makes a second entry in the
        // set and fails the size check too.
        if (kind == "clientStats") names.insert(line["payload"].value("device", ""));
    }
    // No hello follows the last session, so it is counted here.
    if (viewportSinceHello) ++viewportsAfterHello;
    ASSERT_GE(hellos, 2) << "dialled again after the drop";
    EXPECT_EQ(viewportsAfterHello, hellos) << "each session after its window list";
    EXPECT_EQ(names.size(), 1u) << "one name in the greeting and the statistics";
}

TEST_F(ConnectProgramTest, AWrongPinFailsWithThePinningStatus) {
    auto wrong = key;
    // Changes one character to another of the same alphabet: the pin keeps its length and form but
    // is sure to differ, so the run fails on the comparison and not on reading the argument.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    auto program = connect({"--pin", wrong, "--for", "1.5", "--no-window"});
    EXPECT_EQ(program.finish(20), 1);
    EXPECT_TRUE(has(program, "connection failed: TLS -9808"));
    EXPECT_FALSE(has(program, "state: connected=true"));
    // 0 and not -1: the total is printed even when the connection fails.
    EXPECT_EQ(decodedInAll(program), 0);
    ASSERT_TRUE(host->stop());
    EXPECT_TRUE(testing::recordedKinds(record).empty()); // the session never reached the host
}

TEST_F(ConnectProgramTest, PairsByTheCodeOrTheLinkThenDialsPinned) {
    const auto code = host->await(std::regex(R"(pairing code: (\d{4} \d{4} \d{4}))"));
    ASSERT_TRUE(code);
    const auto link = host->await(std::regex(R"(pairing link: (\S+))"));
    ASSERT_TRUE(link);
    // The run's time counts from the program's start and has to hold the code's key derivation on
    // both ends, the pairing connection and the pinned dial: on a loaded machine that is seconds.
    for (const bool byLink : {false, true}) {
        // The link run is built by hand because connect() would add the address, and here the link
        // alone has to lead to the host. It also names its own key file instead of the one used in
        // the code round.
        auto program = byLink ? Program({"--pair", (*link)[1], "--device-key", folder + "/device2.key", "--for", "8",
                                         "--no-window"},
                                        std::string(TOVI_BINARY_DIR) + "/client/tools/tovi-connect")
                              : connect({"--pair", (*code)[1], "--for", "8", "--no-window"});
        EXPECT_EQ(program.finish(30), 0);
        EXPECT_TRUE(has(program, "state: pairing=paired with Test Mac"));
        const auto& lines = program.lines();
        // Only the start of the line is compared, so whatever follows the key is left open.
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.rfind("paired: Test Mac, key " + key, 0) == 0; }),
                  lines.end());
        EXPECT_TRUE(has(program, "state: connected=true"));
    }
    EXPECT_TRUE(host->await(std::regex("paired with .* by code")));
}

TEST_F(ConnectProgramTest, AWrongCodeSaysSoAndNothingIsDialled) {
    auto program = connect({"--pair", "0000 0000 0001", "--no-window"});
    EXPECT_EQ(program.finish(20), 1);
    EXPECT_TRUE(has(program, "pairing failed: That code has a typo. Check it against your Mac."));
    EXPECT_FALSE(has(program, "state: connected=true"));
}

TEST_F(ConnectProgramTest, RefusesABadCommandLine) {
    auto program = connect({"--pin", "short"});
    // Status 2 sets a bad command line apart from the 1 that a wrong pin or a wrong code ends
    // with.
    EXPECT_EQ(program.finish(10), 2);
}

} // namespace
} // namespace tovi
