#pragma once

// The seam between a file channel and the device-to-device call that rides inside it.
//
// The channel never knows the call's type. Its owner installs a factory; on first use the channel
// calls it once with a `sendFrame` closure and keeps the endpoint it returns for its own life.
// `sendFrame` wraps each outgoing call frame as the `bytes` of a `call` packet and hands it to the
// channel's send closure; it holds the channel weakly and sends nothing once the channel is gone.
// Call it on the channel's thread. The channel hands the `bytes` of every received `call` packet
// to `receive`, unless it carries files only.

#include <functional>
#include <memory>

#include "tovi/core/Bytes.h"

namespace tovi {

class ToviCallEndpoint {
public:
    virtual ~ToviCallEndpoint() = default;
    // One whole call frame from the peer (type byte first).
    virtual void receive(ByteView frame) = 0;
    // Ends the call without sending anything (the connection changed or the session ended).
    virtual void close() = 0;
};

using ToviCallFactory = std::function<std::shared_ptr<ToviCallEndpoint>(std::function<void(Bytes)> sendFrame)>;

} // namespace tovi
