/*
 * Turns the command line into a HostOptions value, or into a help or error result. parseOptions
 * walks the arguments from left to right, looks each one up among the plain switches and then in a
 * table of setters, and lets the setter check the value and store it. The small parsers at the top
 * decide which texts are usable; they answer with an empty optional or false, and parseOptions
 * turns that into the message for the user. The help text is a separate literal that shares
 * nothing with the tables, so a new option has to be entered in both places.
 */
#include "testhost/HostOptions.h"
#include "testhost/ServedFolder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include <filesystem>

#include <sys/stat.h>

#include "tovi/session/AddressParser.h"

namespace tovi::testhost {
namespace {

// The whole text has to be one finite number, zero or above. from_chars skips no leading spaces,
// takes no plus sign and ignores the locale, so "0.5" reads the same on each machine, while "", "
// 1" and "+1" are refused. Options given in milliseconds use this parser too and divide by 1000
// themselves.
std::optional<double> seconds(const std::string& text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // For "3s" from_chars stops at the s without reporting an error, so only the comparison with
    // end catches it. It also reads "inf" and "nan" as numbers, which is why isfinite is asked.
    if (error != std::errc{} || at != end || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

// Both limits are inclusive. With 1 and 240, "240" passes and "241" does not; "24.5" fails because
// the dot is left over. A number too big for an int is reported by from_chars as an error, so it
// is refused and does not wrap around into the range.
std::optional<int> whole(const std::string& text, int low, int high) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || at != end || value < low || value > high) return std::nullopt;
    return value;
}

bool isLoopback(const ParsedAddress& address) {
    if (address.kind == ParsedAddress::Kind::ipv4) return address.host.starts_with("127.");
    return address.kind == ParsedAddress::Kind::ipv6 && address.host == "::1";
}

// Inside a named network namespace (one a test made with `ip netns add`), the host may listen on
// that namespace's addresses too: nothing there reaches the machine's own network.
bool inNamedNetworkNamespace() {
    struct stat own{};
    // stat follows the link in /proc, so own describes the namespace itself and not the /proc
    // entry. If it cannot be read, the answer is no and the host stays limited to loopback.
    if (stat("/proc/self/ns/net", &own) != 0) return false;
    std::error_code error;
    // The error argument keeps a missing /run/netns from throwing: the range is then empty and the
    // function falls through to false.
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
        struct stat named{};
        // `ip netns add` binds the namespace to a file in this folder, so the same inode on the
        // same device means the same namespace. The device is compared too because inode numbers
        // are unique only within one device.
        if (stat(entry.path().c_str(), &named) == 0 && named.st_ino == own.st_ino && named.st_dev == own.st_dev) return true;
    }
    return false;
}

// ADDRESS or ADDRESS:PORT on loopback (any address inside a test's namespace); PORT 0 asks for any free port.
std::optional<ParsedAddress> listenAddress(std::string text) {
    bool anyPort = false;
    if (text.ends_with(":0") && (text.starts_with("[") || text.find(':') == text.size() - 2)) {
        text.resize(text.size() - 2);
        anyPort = true;
    }
    const auto parsed = AddressParser::parse(text);
    const auto* address = std::get_if<ParsedAddress>(&parsed);
    // Names are refused because nothing is resolved here, and whether an address is loopback can
    // be told only from a literal one.
    if (!address || address->kind == ParsedAddress::Kind::name) return std::nullopt;
    // The order matters for cost: the namespace check reads the file system and runs only for an
    // address that is not loopback.
    if (!isLoopback(*address) && !inNamedNetworkNamespace()) return std::nullopt;
    ParsedAddress result = *address;
    if (anyPort) result.port = 0;
    // An address given without a port gets 7455, the default that the help text names.
    if (!result.port) result.port = 7455;
    return result;
}

// Either one of the fixed words or "busy:" with a time that seconds accepts. "busy:2.5" passes;
// "busy:" and "busy:-1" fail, since the text from the sixth character on is parsed as a number.
bool isPairAnswer(const std::string& answer) {
    static const std::vector<std::string> plain{"shown", "locked", "open-on-mac", "busy", "wrong-proof", "short-key", "cable"};
    if (std::find(plain.begin(), plain.end(), answer) != plain.end()) return true;
    return answer.starts_with("busy:") && seconds(answer.substr(5)).has_value();
}

} // namespace

// The neighbouring literals are joined into one string, so each line has to bring its own line
// end. Figures such as 1 to 240 for the frame rate and port 7455 are written out again here, so a
// change to the checks has to be repeated in this text.
std::string usage() {
    return "usage: tovi-testhost [options]\n"
           "A stand-in Mac host for tests and demos: pairs, streams a synthetic desktop as live HEVC,\n"
           "answers pings and records what the client sends.\n"
           "  --listen ADDRESS[:PORT]   loopback address (default 127.0.0.1:7455; port 0 picks a free one);\n"
           "                            inside a test's network namespace, any of its addresses; give it\n"
           "                            again to listen on several addresses in one run (one launch ID)\n"
           "  --state DIR               keep the host key and paired devices here (default: a fresh folder)\n"
           "  --record FILE             write every received message as one JSON line\n"
           "  --name NAME               the Mac's name (default \"Test Mac\")\n"
           "  --size WxH                picture size (default 1280x720)\n"
           "  --fps N                   frames per second, 1 to 240 (default 30)\n"
           "  --code DIGITS             the 12-digit pairing code to show (default: random)\n"
           "  --open-door               accept sessions from devices that have not paired\n"
           "  --pair-answer A[,A...]      answer the next pairing requests so, in order: shown, locked,\n"
           "                            open-on-mac, busy, busy:S, wrong-proof, short-key, cable\n"
           "  --bonjour                 publish the host (Avahi), only on the interfaces of the listening\n"
           "                            addresses; off unless given (--no-bonjour is still accepted)\n"
           "  --settings MODE           settings changes: apply (default; a report naming the change),\n"
           "                            refuse (a report naming it with the old values), ignore (none)\n"
           "  --video KIND              the stream a session starts with: hevc (Main, default), hdr-pq or\n"
           "                            hdr-hlg (Main10 BT.2020, toviHDRState 1), motion (4:4:4 as\n"
           "                            toviMotionSets/toviMotionFrame, toviMotionColor 1); a client's\n"
           "                            toviHDRState/toviMotionColor 1 or 0 switches at run time, answered\n"
           "                            with the state byte\n"
           "  --hdr pq|hlg              the transfer a client's HDR request turns on (default pq)\n"
           "  --refuse-video-modes      answer HDR and motion requests with state 2 and stay on plain HEVC\n"
           "  --stream-file FILE        play this recorded HEVC stream (Annex B) to every session, round\n"
           "                            and round, in place of the synthetic desktop (a requested key\n"
           "                            frame is its next one); HDR and motion requests are refused\n"
           "  --stream-rate N           its pictures a second, 1 to 240 (default 60), whatever the\n"
           "                            viewport asks\n"
           "  --no-sound                offer no sound (toviAudioState 2 after the hello) and answer a\n"
           "                            client's toviAudioState 1 with 2 (by default the host offers its\n"
           "                            sound with 1, answers 1 and sends a 440 Hz sine as toviAudioPCM\n"
           "                            every 20 ms)\n"
           "  --mic-file PATH           append the samples of every toviMicPCM to PATH (the host offers\n"
           "                            its virtual input \"Tovi Virtual Input\" after the hello and\n"
           "                            answers a client's toviMicState 1 or 0 with active or idle)\n"
           "  --offer PATH              offer this file or folder on each file channel once the client's\n"
           "                            ready arrives; repeated: one batch of them\n"
           "  --menu-version-every S    the menus change every S seconds: version + 1 and a new menu bar\n"
           "  --serve DIR               serve DIR to the client's file browser\n"
           "  --browser-mode MODE       normal, or a hostile browser: unrequested-start, climbing-name,\n"
           "                            chunk-gap, oversize-total\n"
           "misbehaviour, in seconds from the start of each session:\n"
           "  --silent-after S          send nothing more\n"
           "  --goodbye REASON          send a goodbye and close (in place of the window list,\n"
           "  --goodbye-after S           or S seconds in)\n"
           "  --goodbye-message TEXT    the goodbye's message\n"
           "  --goodbye-minimum-version V   the goodbye's minimumVersion\n"
           "  --goodbye-reconnect yes|no    the goodbye's reconnect\n"
           "  --wrong-key               present another key than the one pairing names\n"
           "  --refuse-client-cert      fail every handshake at the client certificate\n"
           "  --tls12-only              offer only TLS 1.2 (every handshake fails at the version)\n"
           "  --protocol-name NAME      serve only this application protocol (ALPN) name\n"
           "  --drop-after S            close the connection without a goodbye\n"
           "  --pong-delay MS           answer pings late\n"
           "  --later-mac-info-age S    sessions after the first get a signed description issued S seconds\n"
           "                            before the first session's\n"
           "  --handshake-timeout MS    drop a connection whose handshake takes longer (10000)\n"
           "  --oversized-after S       send a message larger than the client accepts\n"
           "  --malformed-after S       send a window list that is not JSON\n"
           "  --behind-after S          report a link that cannot keep up (settings report)\n"
           "  --behind-for S              for S seconds, then report it clear (default 3)\n"
           "  --away-quality away|home  report the away presets (away: in force for this session;\n"
           "                            home: a device at home keeps the home preset)\n"
           "scripting (see below):\n"
           "  --scenario FILE           play the timed actions of FILE in every session\n"
           "  --help\n"
           "\n"
           "A scenario file is one JSON object:\n"
           "  {\"from\": \"hello\",             times count from the client's hello (default) or\n"
           "                                  from the connection (\"connection\"); each action may\n"
           "                                  override it with its own \"from\"\n"
           "   \"actions\": [                 run in time order, ties in the order written\n"
           "     {\"at\": 0.5, \"send\": \"macPointer\", \"base64\": \"AAAA\"},\n"
           "     {\"at\": 0.5, \"send\": \"appList\", \"json\": [...]},\n"
           "     {\"at\": 0.6, \"send\": \"toviHDRState\", \"byte\": 1},\n"
           "     {\"at\": 0.7, \"send\": \"toviPencil\"},\n"
           "     {\"at\": 0.8, \"send\": \"frame\", \"base64\": \"...\", \"keyframe\": true},\n"
           "     {\"at\": 1, \"windows\": [{\"id\": 7, \"title\": \"Notes\", \"appName\": \"Notes\",\n"
           "                   \"bundleID\": \"app.notes\", \"width\": 800, \"height\": 600}]},\n"
           "     {\"at\": 2, \"silent\": true},\n"
           "     {\"at\": 3, \"goodbye\": {\"reason\": \"update\", \"message\": \"...\",\n"
           "                   \"minimumVersion\": \"2.0\", \"reconnect\": false}},\n"
           "     {\"at\": 4, \"drop\": true}]}\n"
           "  send: any kind by its name (the kinds table), with one payload: \"json\" (any JSON value,\n"
           "        written compactly), \"base64\" (standard), \"text\", \"byte\" (0..255) or none (empty);\n"
           "        \"keyframe\" sets the header's flag. Sent as written: no checks, so faults can be scripted.\n"
           "  windows: the window list becomes these windows and is sent again (an active window that\n"
           "        vanished makes the desktop active). silent: true stops sending, false resumes.\n"
           "  goodbye: sent, then the connection closes. drop: closes without a goodbye.\n"
           "  offer: [\"PATH\", ...] offers files or a folder on the file channel (several: a batch);\n"
           "  chat: \"TEXT\" sends a chat message there. withdraw: true cancels the transfer on it\n"
           "        (a pending offer included). call: \"join\" invites the device to the call, \"leave\"\n"
           "        ends it; the host answers a device's invitation by itself and, while both are in\n"
           "        the call, sends a synthetic camera picture and a tone.\n"
           "  pasteboard: {\"text\": \"...\", \"types\": [...]} is a copy on the Mac: subscribed devices get\n"
           "        it unless the Mac side's clipboard rules skip it (types default to plain text);\n"
           "        {\"image\": \"FILE\"} copies a PNG or JPEG picture, sent to picture subscribers.\n"
           "  annotations: {\"marks\": [MARK, ...], \"session\": \"UUID\"} opens an annotation session\n"
           "        (both optional); mark: {\"id\": \"UUID\", \"tool\": \"pen\", \"ink\": \"blue\",\n"
           "        \"points\": [[0.1, 0.2], ...], \"text\": \"\"} draws the Mac's own mark in it.\n"
           "Connections with the ALPN \"velnor-files/1\" carry only the file channel: no hello, no\n"
           "pictures; the host answers the client's ready with its own.\n"
           "\n"
           "Where each host kind comes from:\n"
           "  parameterSets, frame        every session (--video, toviKeyframe, selectSource, viewport)\n"
           "  toviHDRState                after the hello; a client's toviHDRState; --video hdr-*\n"
           "  toviMotionColor/Sets/Frame  after the hello; a client's toviMotionColor; --video motion\n"
           "  windowList, macInfo         after the hello; selectSource, launchApp, windowCommand,\n"
           "                              toviDisplay, a scenario's windows\n"
           "  appList, appIcon, thumbnail, cursorShape   after the first window list (thumbnails\n"
           "                              also for new and changed windows)\n"
           "  hostSettings                after the hello; changeSettings (--settings)\n"
           "  macMenu                     fetchMenu, pressMenuItem, --menu-version-every\n"
           "  macPointer                  each input message\n"
           "  pong                        each ping (--pong-delay)\n"
           "  goodbye                     --goodbye*, an unpaired device, stopping, a scenario's goodbye\n"
           "  clipboard                   a subscribed device: another device's text, a scenario's\n"
           "                              pasteboard\n"
           "  toviClipboardImage          after the hello (empty: pictures supported); a subscribed\n"
           "                              device: another device's picture, a scenario's picture\n"
           "  toviFile                    the file channel: ready, answers, --offer, offer and chat\n"
           "  toviAudioState, toviAudioPCM   after the hello, a client's toviAudioState (--no-sound)\n"
           "  toviMicState                after the hello, a client's toviMicState\n"
           "  toviVirtualScreens          after the hello (three slots); a client's change (an added\n"
           "                              screen joins the displays, autoSelect streams it)\n"
           "  toviResolution              after the hello (empty: supported); a client's list or set\n"
           "                              (three modes per display)\n"
           "  toviHostAction              after the hello (status); a client's action (sleepMac and\n"
           "                              restartMac answer, then end the session)\n"
           "  toviDisplayOverview/Preview after the hello (empty); a preview of every display when\n"
           "                              a client starts watching\n"
           "  toviPrivacyScreen, toviHostMute  after the hello; each client request, echoed\n"
           "  toviAnnotations             a scenario's annotations (snapshot) and mark (draw); once\n"
           "                              a session is open, each client packet applied and echoed\n"
           "  toviColorState              a client's 1: every picture as a ProRes 4444 toviColorFrame\n"
           "                              (answered 1; 2 with --refuse-video-modes); 0 or a scenario's\n"
           "                              send of 2: back to HEVC at a key frame. Announce it with a\n"
           "                              scenario's send of toviColorState 0\n"
           "  every other kind (toviInputState, toviColorFrame/Delta/Receipt,\n"
           "  toviPencil, toviFileBrowser) and any payload at all: a scenario's send.\n";
}

// Options take effect in the order they are met: a repeated option with a single value keeps the
// last one, while --offer, --pair-answer and --listen collect. The first unusable argument ends
// the parse and the half-filled options are thrown away. Each value is judged by itself;
// combinations of options are not compared here.
std::variant<HostOptions, OptionsHelp, OptionsError> parseOptions(const std::vector<std::string>& arguments) {
    // Both tables below hold references or pointers into this object, so it is declared before
    // them and must stay in place until the loop is done.
    HostOptions options;
    using Setter = std::function<bool(const std::string&)>;
    // Makes the setter for an optional time. The inner function refers to the options field itself
    // and not to the parameter, so it stays valid after this call returns. An accepted 0 counts as
    // given, which differs from leaving the option out.
    auto time = [](std::optional<double>& target) {
        return [&target](const std::string& text) { return (target = seconds(text)).has_value(); };
    };
    // Each setter returns whether the value was usable. Some store the text before they judge it;
    // that does no harm to the result, because a false ends the parse with an error and the
    // options are not returned.
    const std::map<std::string, Setter, std::less<>> valued = {
        {"--listen",
         [&, listened = false](const std::string& t) mutable {
             auto a = listenAddress(t);
             if (!a) return false;
             if (listened) {
                 options.moreListen.push_back(*a);
             } else {
                 options.listen = *a;
             }
             listened = true;
             return true;
         }},
        {"--state",
         [&](const std::string& t) {
             options.stateFolder = t;
             // An empty value, such as a quoted shell variable that is not set, is refused here
             // and for the other files and folders below. Whether the path exists is not looked at
             // during parsing.
             return !t.empty();
         }},
        {"--record",
         [&](const std::string& t) {
             options.recordFile = t;
             return !t.empty();
         }},
        {"--serve",
         [&](const std::string& t) {
             options.servedFolder = t;
             return !t.empty();
         }},
        {"--mic-file",
         [&](const std::string& t) {
             options.micFile = t;
             return !t.empty();
         }},
        {"--browser-mode",
         [&](const std::string& t) {
             options.browserMode = t;
             // The mode is kept as text and only tried out here; HostSession calls browserMode
             // again when it starts the file browser.
             return browserMode(t).has_value();
         }},
        {"--name",
         [&](const std::string& t) {
             options.macName = t;
             return !t.empty();
         }},
        {"--protocol-name",
         [&](const std::string& t) {
             options.protocolName = t;
             // TLS writes the length of an application protocol name in one byte and allows no
             // empty name, hence 1 to 255 bytes.
             return !t.empty() && t.size() <= 255;
         }},
        {"--size",
         [&](const std::string& t) {
             const auto x = t.find('x');
             if (x == std::string::npos) return false;
             // The text is split at the first x: "1280x720" gives 1280 and 720. A second x ends up
             // in the height, where whole refuses it as leftover text, and a missing number on
             // either side is refused as well.
             const auto w = whole(t.substr(0, x), 16, 7680), h = whole(t.substr(x + 1), 16, 4320);
             // Pictures in 4:2:0 keep one colour sample for two pixels in each direction, so an
             // odd side would leave half a sample: 1281x720 is refused. Width and height are
             // stored only after both have passed.
             if (!w || !h || *w % 2 || *h % 2) return false;
             options.width = *w;
             options.height = *h;
             return true;
         }},
        {"--stream-file",
         [&](const std::string& t) {
             options.streamFile = t;
             return !t.empty();
         }},
        {"--stream-rate",
         [&](const std::string& t) {
             auto f = whole(t, 1, 240);
             // An unusable rate leaves the default in place and returns false, which the loop
             // reports. --fps below works the same way and has the same limits.
             if (f) options.streamRate = *f;
             return f.has_value();
         }},
        {"--fps",
         [&](const std::string& t) {
             auto f = whole(t, 1, 240);
             if (f) options.fps = *f;
             return f.has_value();
         }},
        {"--code",
         [&](const std::string& t) {
             options.pairingCode = t;
             return true;
         }},
        {"--pair-answer",
         [&](const std::string& t) {
             // Running while at is less than or equal to the size makes an empty last piece count
             // as an answer, so "busy," is refused and not shortened to "busy". For "shown,busy"
             // the pieces begin at 0 and 6; after the second, at is 11, past the size of 10, and
             // the loop ends.
             for (std::size_t at = 0; at <= t.size();) {
                 // find gives npos when no comma is left; the minimum turns that into the end of
                 // the text, so the last answer needs no case of its own.
                 const auto comma = std::min(t.find(',', at), t.size());
                 const auto answer = t.substr(at, comma - at);
                 if (!isPairAnswer(answer)) return false;
                 // Answers are added at the end, so several --pair-answer options form one list in
                 // the order given.
                 options.pairAnswers.push_back(answer);
                 at = comma + 1;
             }
             return true;
         }},
        {"--silent-after", time(options.silentAfter)},
        {"--goodbye",
         [&](const std::string& t) {
             options.goodbye = t;
             return true;
         }},
        {"--goodbye-after",
         [&](const std::string& t) {
             auto s = seconds(t);
             // HostSession asks for a reason before it looks at this time, so there the option has
             // no effect without --goodbye. With 0 the goodbye follows the client's hello; above 0
             // it is timed from the start of the session.
             if (s) options.goodbyeAfter = *s;
             return s.has_value();
         }},
        {"--goodbye-message",
         [&](const std::string& t) {
             options.goodbyeMessage = t;
             return true;
         }},
        {"--goodbye-minimum-version",
         [&](const std::string& t) {
             options.goodbyeMinimumVersion = t;
             return !t.empty();
         }},
        {"--goodbye-reconnect",
         [&](const std::string& t) {
             // Only the two exact words are taken; "Yes" and "true" are errors, so that a misspelt
             // word is not read as no.
             if (t != "yes" && t != "no") return false;
             options.goodbyeReconnect = t == "yes";
             return true;
         }},
        {"--settings",
         [&](const std::string& t) {
             using M = HostOptions::SettingsMode;
             const std::map<std::string, M, std::less<>> modes = {
                 {"apply", M::apply}, {"refuse", M::refuse}, {"ignore", M::ignore}};
             const auto found = modes.find(t);
             // An unknown word leaves the mode as it was and returns false. --video below looks
             // its words up in the same way.
             if (found != modes.end()) options.settingsMode = found->second;
             return found != modes.end();
         }},
        {"--menu-version-every",
         [&](const std::string& t) {
             auto s = seconds(t);
             // Zero is refused because HostSession sets this timer again after each change; with
             // no time between, the menus would change without a pause.
             if (s && *s > 0) options.menuVersionEvery = *s;
             return s && *s > 0;
         }},
        {"--video",
         [&](const std::string& t) {
             const std::map<std::string, StreamProfile, std::less<>> kinds = {{"hevc", StreamProfile::main},
                                                                              {"hdr-pq", StreamProfile::main10PQ},
                                                                              {"hdr-hlg", StreamProfile::main10HLG},
                                                                              {"motion", StreamProfile::main444}};
             const auto found = kinds.find(t);
             if (found != kinds.end()) options.video = found->second;
             return found != kinds.end();
         }},
        {"--hdr",
         [&](const std::string& t) {
             if (t != "pq" && t != "hlg") return false;
             // Separate from --video: this is the profile that a client's HDR request switches to,
             // while --video sets the one a session begins with.
             options.hdr = t == "pq" ? StreamProfile::main10PQ : StreamProfile::main10HLG;
             return true;
         }},
        {"--offer",
         [&](const std::string& t) {
             // Each --offer adds one path. HostSession offers a single path by itself and several
             // together as one batch.
             options.offers.push_back(t);
             return !t.empty();
         }},
        {"--scenario",
         [&](const std::string& t) {
             options.scenarioFile = t;
             return !t.empty();
         }},
        {"--drop-after", time(options.dropAfter)},
        {"--later-mac-info-age", time(options.laterMacInfoAge)},
        {"--pong-delay",
         [&](const std::string& t) {
             auto s = seconds(t);
             // The value is in milliseconds and is stored in seconds, so "250" becomes 0.25. Zero
             // is allowed and means that the pong is sent at once.
             if (s) options.pongDelay = *s / 1000;
             return s.has_value();
         }},
        {"--handshake-timeout",
         [&](const std::string& t) {
             auto s = seconds(t);
             // Also milliseconds on the command line and seconds in the options: "10000" becomes
             // 10. Unlike the pong delay, zero is refused.
             if (s && *s > 0) options.handshakeTimeout = *s / 1000;
             return s && *s > 0;
         }},
        {"--oversized-after", time(options.oversizedAfter)},
        {"--malformed-after", time(options.malformedAfter)},
        {"--behind-after", time(options.behindAfter)},
        {"--away-quality",
         [&](const std::string& t) {
             // Checked here because HostSession only compares the text with "away" and would treat
             // each other word as home.
             if (t != "away" && t != "home") return false;
             options.awayQuality = t;
             return true;
         }},
        {"--behind-for",
         [&](const std::string& t) {
             auto s = seconds(t);
             // A length of time and not a moment: HostSession adds it to the --behind-after time.
             if (s) options.behindFor = *s;
             return s.has_value();
         }},
    };
    // Switches take no value. They are found before the table of setters is asked, so in
    // "--open-door yes" the word "yes" is read as an option of its own and reported as unknown.
    const std::map<std::string, bool*, std::less<>> flags = {
        {"--open-door", &options.openDoor},
        {"--wrong-key", &options.wrongKey},
        {"--refuse-client-cert", &options.refuseClientCertificate},
        {"--tls12-only", &options.tls12Only},
        {"--refuse-video-modes", &options.refuseVideoModes},
        {"--no-sound", &options.noSound},
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Help is given only when the loop gets this far: "--help --fps 0" shows the help, while
        // "--fps 0 --help" reports the unusable rate.
        if (argument == "--help" || argument == "-h") return OptionsHelp{};
        if (argument == "--bonjour" || argument == "--no-bonjour") {
            // Both spellings write the same field, so the later of the two decides.
            options.bonjour = argument == "--bonjour";
            continue;
        }
        if (const auto flag = flags.find(argument); flag != flags.end()) {
            *flag->second = true;
            continue;
        }
        const auto setter = valued.find(argument);
        // A bare word has no entry in the table either, so arguments that belong to no option end
        // here.
        if (setter == valued.end()) return OptionsError{"unknown option " + argument};
        // Tested before i moves on, so that an option at the end of the line does not read past
        // the arguments.
        if (i + 1 >= arguments.size()) return OptionsError{argument + " needs a value"};
        // The next argument is the value whatever it looks like: "--name --help" names the Mac
        // "--help" and shows no help. Moving i on here keeps the loop from reading the value as an
        // option.
        const auto& value = arguments[++i];
        if (!setter->second(value)) {
            // A --listen address can be well formed and still be refused for not being loopback,
            // so its message names what is accepted.
            if (argument == "--listen")
                return OptionsError{"--listen takes a loopback address, such as 127.0.0.1:7455"};
            return OptionsError{"unusable value for " + argument + ": " + value};
        }
    }
    return options;
}

} // namespace tovi::testhost
