#pragma once

// The one way the device's session messages leave (apart from the greeting, the keep-alive
// ping, the colour-receipt echo and the fence ping): the three gates, framing and the link.
// May be called on the main thread and on the network queue. The gate flags are written on the
// main thread and read anywhere, so they are atomics.

#include <atomic>
#include <functional>
#include <string_view>

#include "connect/SessionConnection.h"
#include "tovi/core/StreamMessage.h"

namespace tovi {

class SessionLink;

struct SendGates {
    std::atomic<bool> filesOnly{false};
    std::atomic<bool> hostAllowsRemoteInput{true};
    std::atomic<bool> viewOnly{false};
};

class SessionSender {
public:
    SessionSender(SessionLink& link, std::function<double()> wallClock) : link_(link), wallClock_(std::move(wallClock)) {}

    SendGates& gates() { return gates_; }

    // True when the gates let `kind` pass now.
    bool passes(StreamMessageKind kind) const;
    // Frames and sends a payload as it is (an empty payload is a message of its own).
    void send(StreamMessageKind kind, Bytes payload);
    // A record's encoding (Wire::encode): an empty one means the record could not be encoded;
    // it is dropped and a line is printed, so nothing goes out as an empty payload in its place.
    void sendEncoded(StreamMessageKind kind, Bytes encoded);
    // A whole message of `kind`, header and payload, framed by its maker.
    void sendMessage(StreamMessageKind kind, Bytes message);

    // The greeting, written straight on a new connection before anything else.
    void sendHello(SessionConnection& connection) const;

private:
    SessionLink& link_;
    std::function<double()> wallClock_;
    SendGates gates_;
};

} // namespace tovi
