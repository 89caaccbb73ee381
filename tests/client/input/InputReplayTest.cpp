// Replays a scripted stretch of keyboard, text and trackpad input through the input rules and
// compares the events with the golden JSON lines beside the script (one encoded record a line).
// TOVI_UPDATE_GOLDEN=1 rewrites the golden file.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input/ForwardedKeys.h"
#include "input/InputSink.h"
#include "input/KeyChord.h"
#include "input/LinuxKeyCodes.h"
#include "input/TextComposition.h"
#include "input/TrackpadGestures.h"
#include "input/Utf16.h"
#include "tovi/core/Wire.h"

namespace tovi {
namespace {

const std::string fixtures = std::string(TOVI_SOURCE_DIR) + "/tests/client/input/fixtures/";

// Adds no line end. An encoded record must not contain one either, as the golden file is read back
// line by line.
std::string line(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The rules wired together the way an input surface uses them.
struct Replay {
    std::vector<std::string> lines;
    // Events and gestures go into the same list, so the golden file also fixes their order
    // relative to each other. The callbacks capture this, so a Replay must stay where it was
    // built; a copy would still write to the first one's lines.
    InputSink sink{[this](const InputEvent& e) { lines.push_back(line(Wire::encode(e))); },
                   [this](const TrackpadGesture& g) {
                       lines.push_back(line(Wire::encode(g)));
                       return true;
                   }};
    ForwardedKeys keys;
    TextComposition text;
    TrackpadGestures gestures;

    void sendText(const TextComposition::Outputs& outputs) { sink.sendAll(TextComposition::events(outputs)); }

    // args stands just behind the command word, while rest is the whole line, needed for text that
    // contains spaces. A failed ASSERT or FAIL leaves only this method, and the script goes on
    // with its next line.
    void run(const std::string& command, std::istringstream& args, const std::string& rest) {
        if (command == "press" || command == "release") {
            std::uint32_t code = 0;
            // The default survives when the line has no mask, because a failed read at the end of
            // the line leaves the string untouched. A release can therefore name just its code.
            std::string mask = "0";
            args >> code >> mask;
            const auto usage = LinuxKeyCodes::hidUsageForNativeScanCode(code);
            ASSERT_TRUE(usage) << "no usage for " << code;
            // Base 0 lets the script write masks in decimal or with 0x in hexadecimal. A key that
            // yields no event leaves the text context as it is.
            const auto event = command == "press" ? keys.began(*usage, std::stoull(mask, nullptr, 0)) : keys.ended(*usage);
            if (event) {
                text = {}; // a raw key drops the text context
                sink.send(*event);
            }
        } else if (command == "text") {
            std::string op;
            args >> op;
            if (op == "insert") {
                // Skips the six letters of "insert" and one separator: in "text insert a b" the
                // word starts at 5, so the text starts at 12 and is "a b". Reading it through args
                // would stop at the first space. The separator must be there, even for an empty
                // text.
                sendText(text.insert(Utf16::fromUtf8(rest.substr(rest.find("insert") + 7))));
            } else if (op == "marked") {
                std::string marked;
                std::int64_t location = 0, length = 0;
                // All three values are needed to set marked text, which cannot contain a space.
                // With fewer, as in a bare "text marked", the marked text is cleared.
                if (args >> marked >> location >> length) {
                    text.setMarked(Utf16::fromUtf8(marked), {location, length});
                } else {
                    text.setMarked(std::nullopt, {});
                }
            } else if (op == "unmark") {
                // Commits the marked text as an ordinary insert, and sends nothing if none is
                // marked.
                if (text.marked) sendText(text.insert(*text.marked));
            } else if (op == "replace") {
                std::int64_t location = 0, length = 0;
                std::string with;
                args >> location >> length >> with;
                sendText(text.replace({location, length}, Utf16::fromUtf8(with)));
            } else if (op == "delete") {
                sendText(text.deleteBackward());
            } else {
                FAIL() << "unknown text operation " << op;
            }
        } else if (command == "command") {
            std::uint16_t usage = 0;
            std::string mask;
            double at = 0;
            args >> usage >> mask >> at;
            // The usage is given directly here, not as a native scan code as for press. The mask
            // has no default, and stoull throws on an empty string, so the line must carry one.
            sink.sendAll(keys.commanded(usage, std::stoull(mask, nullptr, 0), at));
        } else if (command == "chord") {
            std::uint16_t usage = 0;
            std::string mask;
            args >> usage >> mask;
            // A chord drops the text context just as a raw key does.
            text = {};
            sink.sendAll(KeyChord::press(usage, KeyModifiers{std::stoull(mask, nullptr, 0)}));
        } else if (command == "spotlight") {
            sink.sendAll(KeyChord::spotlight());
        } else if (command == "release-all") {
            sink.sendAll(keys.releaseAll());
        } else if (command == "finger") {
            std::string phase;
            TrackpadGestures::FingerId id = 0;
            InputPoint at;
            double time = 0;
            args >> phase >> id >> at.x >> at.y >> time;
            TrackpadGestures::Output out;
            if (phase == "down") out = gestures.down(id, at, time, false);
            // A move only feeds the recogniser. A gesture can be sent on down or up alone, and
            // only if the output's kind says there is one.
            if (phase == "move") gestures.moved(id, at, time);
            if (phase == "up") out = gestures.up(id, at, time);
            if (out.kind == TrackpadGestures::Output::Kind::gesture) {
                sink.sendGesture(TrackpadGestures::record(out.gesture, out.fingers));
            }
        } else {
            FAIL() << "unknown command " << command;
        }
    }
};

TEST(InputReplay, scriptedSessionGivesTheGoldenEvents) {
    std::ifstream script(fixtures + "session.script");
    ASSERT_TRUE(script) << "missing script";
    Replay replay;
    std::string text;
    while (std::getline(script, text)) {
        // A comment needs its # in the first column, since leading spaces are not skipped.
        if (text.empty() || text[0] == '#') continue;
        std::istringstream args(text);
        std::string command;
        args >> command;
        replay.run(command, args, text);
    }

    const std::string goldenPath = fixtures + "session.jsonl";
    // Only the exact value 1 rewrites the file. The block closes the output stream, which flushes
    // it before the file is read again, so an updating run compares the lines with what it has
    // just written.
    if (const char* update = std::getenv("TOVI_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream out(goldenPath);
        for (const auto& l : replay.lines) out << l << '\n';
    }
    std::ifstream goldenFile(goldenPath);
    ASSERT_TRUE(goldenFile) << "missing golden file";
    std::vector<std::string> golden;
    for (std::string l; std::getline(goldenFile, l);) golden.push_back(l);
    // Compares count, order and text, so a missing or extra event fails as well as a changed one.
    EXPECT_EQ(replay.lines, golden);
}

} // namespace
} // namespace tovi
