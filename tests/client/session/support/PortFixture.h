/*
 * The port handed to a service is a set of callbacks bound to the fixture's fields. They read
 * those fields when called, so a test can change the connection, permissions or name after the
 * service has its port. What the service sends lands in one list, in order, for the test to filter
 * by kind and decode. The callbacks hold a plain pointer to the fixture, which must therefore stay
 * in place and outlive every port made from it.
 */
#pragma once

// A session port on virtual time that records what a service sends.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/SessionPort.h"
#include "tovi/core/Wire.h"

namespace tovi::testing {

struct SentMessage {
    StreamMessageKind kind;
    Bytes payload;
    std::string text() const { return std::string(payload.begin(), payload.end()); }
    template <typename Record>
    std::optional<Record> as() const {
        return Wire::decode<Record>(payload);
    }
};

struct PortFixture {
    std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>();
    std::vector<SentMessage> sent;
    bool connected = true;
    bool viewOnly = false;
    bool hostAllowsInput = true;
    std::string macName = "Studio";
    std::optional<std::int64_t> rttMax;
    int actions = 0; // the session's action stamps
    bool carryingLostSession = false;

    SessionPort port() {
        SessionPort port;
        port.main = main;
        // Recording ignores the connected flag, so a message sent while it is false still shows
        // up.
        port.send = [this](StreamMessageKind kind, Bytes payload) { sent.push_back({kind, std::move(payload)}); };
        port.connected = [this] { return connected; };
        port.viewOnly = [this] { return viewOnly; };
        port.hostAllowsRemoteInput = [this] { return hostAllowsInput; };
        port.macName = [this] { return macName; };
        port.lastRttMaxMs = [this] { return rttMax; };
        port.noteAction = [this] { ++actions; };
        port.carryingLostSession = [this] { return carryingLostSession; };
        return port;
    }
    std::vector<SentMessage> sentOf(StreamMessageKind kind) const {
        std::vector<SentMessage> out;
        for (const auto& message : sent)
            if (message.kind == kind) out.push_back(message);
        return out;
    }
};

} // namespace tovi::testing
