#pragma once

// The device's half of one pairing exchange on an open pairing connection: one pairRequest out,
// one pairResult in, then the connection is closed; it is never handed on. The key (a code's key
// takes 600,000 PBKDF2 rounds) is derived on the worker queue, never on the network queue; the
// 15 seconds the exchange may take include it.
//
// Every step runs on `queue` (the session's network queue); `done` is called exactly once, there.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DialFactory.h"
#include "tovi/core/Bytes.h"
#include "tovi/core/Scheduler.h"
#include "tovi/pairing/PairResult.h"

namespace tovi {

// The symmetric key the proof is made with, from the Mac's fingerprint; nothing when it cannot be made.
using PairingKey = std::function<std::optional<Bytes>(ByteView macFingerprint)>;

struct PairingAsk {
    std::string method;
    std::string deviceName;
    std::optional<std::string> model;
    std::optional<bool> cable;
    PairingKey key; // empty: no proof (an ask, a withdrawal)
    Bytes deviceFingerprint;
    Bytes macFingerprint;
};

struct PairingAnswer {
    std::optional<PairResult> result; // absent: no decodable answer
    std::optional<Bytes> key;         // the key the proof was made with
    bool tlsRefused = false;          // the Mac refused the device's certificate
};

class PairingExchanger : public std::enable_shared_from_this<PairingExchanger> {
public:
    static constexpr Seconds limit{15};

    struct Queues {
        Scheduler& network;
        Scheduler& worker;
        std::function<double()> wallClock; // message stamps, seconds since 1970
    };

    static void run(ConnectionRef connection, Queues queues, PairingAsk ask,
                    std::function<void(PairingAnswer)> done);

private:
    PairingExchanger(ConnectionRef connection, Queues queues, PairingAsk ask,
                     std::function<void(PairingAnswer)> done);
    void begin();
    void send(std::optional<Bytes> key);
    void header(const Bytes& data);
    void end(PairingAnswer answer);

    ConnectionRef connection_;
    Queues queues_;
    PairingAsk ask_;
    std::function<void(PairingAnswer)> done_;
    std::optional<Bytes> key_;
    bool finished_ = false;
    bool tlsRefused_ = false;
    std::optional<Scheduler::TimerId> timer_;
};

} // namespace tovi
