#pragma once

// What a session service needs of its session object: the main-thread scheduler (its clock is
// the uptime), the one sender, and the few published facts its gates read. Services hold a port,
// never the session object, so each runs in tests on virtual time with a scripted port.
// Every function is called on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/SessionConnection.h"
#include "tovi/core/Scheduler.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/core/Wire.h"
#include "tovi/session/StreamSource.h"
#include "tovi/session/ToviDisplay.h"

namespace tovi {

struct SessionPort {
    std::shared_ptr<Scheduler> main;
    // Through the session's sender and its gates.
    std::function<void(StreamMessageKind, Bytes)> send = [](StreamMessageKind, Bytes) {};
    // The same for a whole message its maker framed, stamped with `wallClock`; none: the maker
    // hands payloads to `send` instead.
    std::function<void(StreamMessageKind, Bytes)> sendMessage;
    std::function<double()> wallClock = [] { return 0.0; };
    std::function<bool()> connected = [] { return false; };
    std::function<bool()> viewOnly = [] { return false; };
    std::function<bool()> hostAllowsRemoteInput = [] { return true; };
    std::function<std::string()> macName = [] { return std::string(); };
    // What the window list said: the displays, the one shown as the whole screen, what is shown.
    std::function<std::vector<ToviDisplay>()> displays = [] { return std::vector<ToviDisplay>(); };
    std::function<std::optional<std::uint32_t>()> desktopDisplay = [] { return std::optional<std::uint32_t>(); };
    std::function<StreamSource()> active = [] { return StreamSource::none(); };
    // Files may move on this session: a session away, or at home with a saved Mac's trust.
    std::function<bool()> filesTrusted = [] { return false; };
    // The link's current session connection (read under the link's lock).
    std::function<ConnectionRef()> currentConnection = [] { return ConnectionRef(); };
    // The worst round trip of the latest measuring window, when one was measured.
    std::function<std::optional<std::int64_t>()> lastRttMaxMs = [] { return std::optional<std::int64_t>(); };
    // The person acted on the session (a settings change, say): stamps its `lastActionAt`.
    std::function<void()> noteAction = [] {};
    // The lost away session is being carried home: requests to the Mac wait for the new path.
    std::function<bool()> carryingLostSession = [] { return false; };

    double now() const { return main->now().count(); }

    template <typename Record>
    void sendRecord(StreamMessageKind kind, const Record& record) const {
        send(kind, Wire::encode(record));
    }
    void sendByte(StreamMessageKind kind, bool on) const { send(kind, Bytes{static_cast<std::uint8_t>(on ? 1 : 0)}); }

    // How long a request that waits for the host's answer stays open: the larger of 4 s and four
    // times the worst recent round trip.
    double answerTimeout() const {
        double timeout = 4.0;
        if (auto rtt = lastRttMaxMs()) timeout = std::max(timeout, 4.0 * static_cast<double>(*rtt) / 1000.0);
        return timeout;
    }
    // "<Mac name> didn’t answer…" with "The Mac" for an empty name.
    std::string macOrDefault() const {
        auto name = macName();
        return name.empty() ? std::string("The Mac") : name;
    }
};

} // namespace tovi
