#pragma once

// The command line of tovi-testhost: where it listens and keeps its state, what it streams, and
// the scripted misbehaviours that failure tests ask for.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "testhost/HevcEncoder.h"
#include "tovi/session/ParsedAddress.h"

namespace tovi::testhost {

struct HostOptions {
    ParsedAddress listen{"127.0.0.1", 7455, ParsedAddress::Kind::ipv4}; // port 0: any free port
    std::vector<ParsedAddress> moreListen; // further addresses of the same run (one launch ID)
    std::optional<std::string> stateFolder;                             // absent: a fresh temporary folder for this run
    std::optional<std::string> recordFile;
    std::string macName = "Test Mac";
    int width = 1280;
    int height = 720;
    int fps = 30;
    std::optional<std::string> pairingCode; // absent: a random code for this run
    bool openDoor = false;                  // accept sessions from devices that have not paired
    // Scripted pairing answers, one per pairing request in order, then the true answers: "shown",
    // "locked", "open-on-mac", "busy", "busy:S" (retry after S seconds), "wrong-proof", "short-key",
    // "cable" (accept an ask that claims the cable).
    std::vector<std::string> pairAnswers;
    bool bonjour = false; // publish on the interfaces of the listening addresses
    std::optional<std::string> servedFolder; // the file browser serves this folder; absent: no browser
    std::string browserMode = "normal";      // a ServedFolder mode name

    // Scripted misbehaviour; times are seconds from the start of each session connection.
    std::optional<double> silentAfter;  // send nothing more (keep reading and recording)
    std::optional<std::string> goodbye; // the reason of a goodbye, then the connection closes
    double goodbyeAfter = 0;            // 0: in place of the window list
    std::optional<std::string> goodbyeMessage;
    std::optional<std::string> goodbyeMinimumVersion;
    std::optional<bool> goodbyeReconnect;
    enum class SettingsMode { apply, refuse, ignore };
    SettingsMode settingsMode = SettingsMode::apply; // refuse: the report keeps the old values; ignore: no report
    std::optional<double> menuVersionEvery;          // the menus change (version + 1, a new menu bar) this often
    StreamProfile video = StreamProfile::main; // the stream a session starts with
    StreamProfile hdr = StreamProfile::main10PQ; // what a client's HDR request turns on
    bool refuseVideoModes = false;             // HDR and motion requests fail (state 2), plain HEVC stays
    // A recorded Annex B stream played to every session in place of the synthetic desktop, at
    // `streamRate` pictures a second whatever the viewport asks (HDR and motion requests fail).
    std::optional<std::string> streamFile;
    int streamRate = 60;
    bool noSound = false; // a request for the Mac's sound is answered with state 2 (not sending)
    std::optional<std::string> micFile; // the device microphone's samples, appended as they arrive
    std::vector<std::string> offers; // offered on each file channel once it is built (several: a batch)
    std::optional<std::string> scenarioFile; // timed actions for every session (see Scenario.h)
    bool wrongKey = false; // present another key than the one pairing names
    bool refuseClientCertificate = false;
    // A host this client cannot speak with, refusing every handshake the same way: one that
    // offers only TLS 1.2, or one that serves only this application protocol name.
    bool tls12Only = false;
    std::optional<std::string> protocolName;
    std::optional<double> dropAfter;      // close the connection without a goodbye
    double pongDelay = 0;                 // seconds
    // Sessions after the first get a description issued this much before the first one's, as a
    // host replaying an old description would.
    std::optional<double> laterMacInfoAge;
    double handshakeTimeout = 10;         // seconds a connection may take for its TLS handshake
    std::optional<double> oversizedAfter; // a message above the client's reader limit
    std::optional<double> malformedAfter; // a window list that is not JSON
    std::optional<double> behindAfter;    // report a link that cannot keep up…
    double behindFor = 3;                 // …for this long, then report it clear
    // Report the away-quality arrangement: "away" (the away preset runs for this session) or
    // "home" (this session is away, but a device at home keeps the home preset); none: not sent.
    std::optional<std::string> awayQuality;

    bool operator==(const HostOptions&) const = default;
};

struct OptionsHelp {}; // --help was given
using OptionsError = std::string;

// Parses the arguments after the program name.
std::variant<HostOptions, OptionsHelp, OptionsError> parseOptions(const std::vector<std::string>& arguments);

std::string usage();

} // namespace tovi::testhost
