#pragma once

// What every connection of one host run shares: the options, the queue the sessions run on, the
// clock, the record, the trust decision and the diagnostic output.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "testhost/HostOptions.h"
#include "testhost/MessageRecord.h"
#include "testhost/MacPasteboard.h"
#include "testhost/PictureStreams.h"
#include "testhost/Scenario.h"
#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"

namespace tovi::testhost {

double systemWallClock(); // seconds since 1970

struct HostContext {
    HostOptions options;
    Scheduler* queue = nullptr; // sessions and their timers run here
    PictureStreams* pictures = nullptr; // the running picture streams; absent: no pictures
    MacPasteboard* pasteboard = nullptr; // the Mac's clipboard; absent: clipboard messages only recorded
    // The code's key derivation (most of a second) runs here, so it never holds up the sessions'
    // pictures; absent: on `queue`.
    Scheduler* pairingQueue = nullptr;
    std::function<double()> wallClock = systemWallClock;
    MessageRecord* record = nullptr;             // absent: nothing is recorded
    std::function<void(const std::string&)> say; // one diagnostic line; unset: quiet
    std::shared_ptr<const Scenario> scenario;     // every session plays it; absent: none
    std::string launchID;                        // this run of the host
    std::string receivedFolder;                  // files the client offers are accepted here; empty: refused
    Bytes macInfo;                               // the signed description sent after the window list; empty: none
    Bytes laterMacInfo;                          // the one sent to sessions after the first; empty: macInfo
    // Whether a device with this fingerprint may open a session (paired, or the door is open).
    std::function<bool(const std::optional<Bytes>& fingerprint)> admits;

    void print(const std::string& line) const {
        if (say) say(line);
    }
};

} // namespace tovi::testhost
