#pragma once

// The seam between a side's session logic and a transport: a TLS connection in a program, an
// in-memory pipe in tests. Incoming bytes reach the logic through its own `received` call.

#include <cstddef>
#include <optional>
#include <string>

#include "tovi/core/Bytes.h"

namespace tovi {

class ByteLink {
public:
    virtual ~ByteLink() = default;
    // Queues bytes for the peer; writes leave in call order.
    virtual void write(Bytes bytes) = 0;
    // Bytes queued and not yet handed to the network.
    virtual std::size_t queuedBytes() const = 0;
    // Closes once everything queued has been written.
    virtual void finish() = 0;
    // Drops the connection at once; queued bytes are lost.
    virtual void drop() = 0;
};

// One side of one connection (the reference host's session or pairing exchange). The transport
// calls these on the owner's queue, `start` once the handshake is done, `closed` once the connection has ended.
class Conversation {
public:
    virtual ~Conversation() = default;
    virtual void start() = 0;
    virtual void received(ByteView bytes) = 0;
    virtual void closed() = 0;
    // The program is stopping: say goodbye where the protocol has one, then close.
    virtual void stopping() = 0;
};

// What the transport learned about the peer during the handshake.
struct PeerInfo {
    int connection = 0;               // the owner's number for this connection, for diagnostics and the record
    std::optional<Bytes> fingerprint; // the device's key fingerprint; absent without a usable P-256 certificate
    std::string alpn;                 // the negotiated application protocol
};

} // namespace tovi
