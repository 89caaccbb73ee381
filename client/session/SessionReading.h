#pragma once

// The reading loop of a session connection: one MessageReader per connection, kept alive by its
// pending receive, reading while the link still reads the connection. Complete messages go to
// `deliver`, which answers colour receipts, offers the pongs of fenced old connections to the
// link and hands everything of the current connection to the dispatcher. All on the network queue.

#include <memory>
#include <vector>

#include "connect/SessionConnection.h"
#include "tovi/core/StreamMessage.h"

namespace tovi {

struct SessionCore;

class SessionReading {
public:
    // `onBytes` refreshes the liveness clock (any connection).
    static void start(const std::shared_ptr<SessionCore>& core, const ConnectionRef& connection, bool filesOnly);
    static void deliver(SessionCore& core, const StreamHeader& header, Bytes payload, const ConnectionRef& from);
    // Cancels connections the link no longer uses half a second from now.
    static void closeSoon(SessionCore& core, std::vector<ConnectionRef> connections);
};

} // namespace tovi
