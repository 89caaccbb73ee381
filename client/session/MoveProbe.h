#pragma once

// Reads the host's first messages on a move connection, before the session may use it, until it
// can tell whether the connection reaches the same running host: the window list (with its
// launch ID) and, for a move home, the Mac's signed description after it. Every message read is
// kept, in order, so that the session dispatches them after the hand-over and nothing is lost.
// Runs on the network queue; it stops reading once it hands a decision over, leaving the rest of
// the stream to whoever reads next.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/SessionConnection.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/pairing/SignedMacInfo.h"
#include "tovi/pairing/Goodbye.h"

namespace tovi {

class MoveProbe {
public:
    struct Kept {
        StreamHeader header;
        Bytes payload;
    };
    using KeptMessages = std::vector<Kept>;

    // The launch ID of an accepted window list; absent on both sides counts as the same host.
    using LaunchID = std::optional<std::string>;

    struct Callbacks {
        // The first stage read a window list that decodes (the probe stops).
        std::function<void(KeptMessages, LaunchID)> listed;
        // The second stage read a `macInfo` (absent when it does not decode; the probe stops).
        std::function<void(KeptMessages, std::optional<SignedMacInfo>)> described;
        // A parting notice; the probe reads on.
        std::function<void(Goodbye)> saidGoodbye;
        // The connection ended, a message was too large or a window list did not decode: the
        // probe has cancelled the connection.
        std::function<void()> gaveUp;
    };

    // `untilMacInfo` false: the first stage (until a window list); true: the second stage of a
    // move home (until the signed description), continuing the messages kept so far.
    static void start(const ConnectionRef& connection, KeptMessages kept, bool untilMacInfo, Callbacks callbacks);
};

} // namespace tovi
