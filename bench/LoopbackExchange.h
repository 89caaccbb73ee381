#pragma once

// What the file-transfer benchmarks share: a loopback TLS 1.3 pair of the connection layer
// ("velnor-files/1", pinned P-256 identities), each end on its own serial queue with its own
// network thread, and the bare stop-and-wait exchange of the file channel's frames over it (each
// a chunk message of the full chunk size, read whole and answered by one message of a request's
// size before the next goes out), which is the most the protocol's one chunk in flight allows.

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tovi/core/Scheduler.h"
#include "tovi/core/Uuid.h"
#include "tovi/files/ToviFileChannelPacket.h"
#include "tovi/files/ToviFileRules.h"
#include "tovi/identity/RemoteIdentity.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/net/Connection.h"
#include "tovi/net/Listener.h"

namespace tovi::bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A signal with a bounded wait.
template <typename T>
struct Awaited {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    void set(T v) {
        std::lock_guard lock(mutex);
        value = std::move(v);
        changed.notify_all();
    }
    std::optional<T> get(std::chrono::seconds limit) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [&] { return value.has_value(); });
        return value;
    }
};

// What each end's queue saw of one exchange: a chunk handed to the connection, the receive that
// completed it on the other end, the answer handed back, and the receive that completed the answer.
enum class Event { chunkSent, chunkWhole, answerSent, answerWhole };
using Events = std::vector<std::pair<Clock::time_point, Event>>;

// Medians of one exchange's four legs and of the whole cycle, in seconds.
struct Legs {
    double out = 0;          // chunk sent → whole at the receiver
    double receiverTurn = 0; // whole → answer sent
    double back = 0;         // answer sent → whole at the sender
    double senderTurn = 0;   // answer whole → next chunk sent
    double cycle = 0;        // one chunk whole → the next whole
};

inline Legs legsOf(Events events) {
    std::sort(events.begin(), events.end());
    std::array<std::vector<double>, 4> spans;
    std::vector<double> cycles;
    std::optional<Clock::time_point> last, lastWhole;
    auto expected = Event::chunkSent;
    for (const auto& [at, event] : events) {
        if (event != expected) continue; // the offer, the first request, the end
        const auto index = static_cast<std::size_t>(event);
        if (last) spans[(index + 3) % 4].push_back(std::chrono::duration<double>(at - *last).count());
        if (event == Event::chunkWhole) {
            if (lastWhole) cycles.push_back(std::chrono::duration<double>(at - *lastWhole).count());
            lastWhole = at;
        }
        last = at;
        expected = static_cast<Event>((index + 1) % 4);
    }
    const auto of = [](std::vector<double>& values) { return values.empty() ? 0.0 : median(std::move(values)); };
    return {of(spans[0]), of(spans[1]), of(spans[2]), of(spans[3]), of(cycles)};
}

// One transfer: its wall time, and its legs, which a burst of the machine's other load moves far
// less than the wall time.
struct Run {
    double seconds;
    Legs legs;
};

// The plain end of a pair: its queue and its connection.
struct BareEnd {
    ThreadScheduler queue;
    std::shared_ptr<net::Connection> connection;
    explicit BareEnd(std::string name) : queue(std::move(name)) {}
};

// A connected pair; `End` has `queue` and `connection` and is made from a queue name. `ready` is
// false when the connection did not come up. The caller cancels the connections (`cancel`).
template <typename End = BareEnd>
struct LoopbackPair {
    std::optional<RemoteIdentity> device = RemoteIdentity::make(*RemoteKey::generate());
    std::optional<RemoteIdentity> mac = RemoteIdentity::make(*RemoteKey::generate());
    std::shared_ptr<net::NetworkThread> deviceNet = std::make_shared<net::NetworkThread>("bench.device.net");
    std::shared_ptr<net::NetworkThread> macNet = std::make_shared<net::NetworkThread>("bench.mac.net");
    std::shared_ptr<net::Listener> listener;
    End sender{"bench.device.main"};
    End receiver{"bench.mac.main"};
    std::shared_ptr<net::Connection> dialled, accepted;
    bool ready = false;

    LoopbackPair() {
        const Bytes devicePin = device->fingerprint();
        const Bytes macPin = mac->fingerprint();
        auto hostTLS =
            RemoteTLS::hostOptions(mac->tls(), RemoteTLS::Role::server(),
                                   [devicePin](const std::optional<Bytes>& fingerprint,
                                               const std::optional<std::string>&) { return fingerprint == devicePin; });
        Awaited<std::shared_ptr<net::Connection>> incoming;
        listener = net::Listener::make({"127.0.0.1", 0},
                                       RemoteTLS::parameters(*hostTLS, RemoteTLS::tcpOptions(false), false), macNet);
        listener->setNewConnectionHandler([&](std::shared_ptr<net::Connection> c) { incoming.set(c); });
        Awaited<net::ListenerState> listening;
        listener->setStateHandler([&](net::ListenerState s, const std::optional<NetworkError>&) { listening.set(s); });
        listener->start(receiver.queue);
        if (listening.get(std::chrono::seconds(10)) != net::ListenerState::ready) return;

        auto deviceTLS =
            RemoteTLS::options(device->tls(), RemoteTLS::Role::client(RemoteTLS::filesALPN),
                               [macPin](const std::optional<Bytes>& fingerprint) { return fingerprint == macPin; });
        dialled =
            net::Connection::make({"127.0.0.1", listener->port()}, RemoteTLS::parameters(*deviceTLS, true), deviceNet);
        Awaited<net::ConnectionState> up;
        dialled->setStateHandler([&](net::ConnectionState s, const std::optional<NetworkError>&) {
            if (s != net::ConnectionState::preparing) up.set(s);
        });
        dialled->start(sender.queue);
        const auto host = incoming.get(std::chrono::seconds(10));
        if (!host || !*host) return;
        accepted = *host;
        accepted->start(receiver.queue);
        if (up.get(std::chrono::seconds(10)) != net::ConnectionState::ready) return;
        dialled->setStateHandler(nullptr);
        ready = true;
    }

    void cancel() {
        if (dialled) dialled->cancel();
        if (accepted) accepted->cancel();
    }
};

// Seconds for `fileSize` bytes as the channel's chunk frames, stop and wait: one frame out, read
// whole on the other end, answered by a request-sized message, and only then the next frame.
inline std::optional<Run> stopAndWaitRun(std::int64_t fileSize) {
    constexpr std::size_t piece = ToviFileRules::chunkByteLimit;
    const auto frameOf = [fileSize](ToviFileChannelPacket::Kind kind, std::optional<Bytes> bytes) {
        ToviFileChannelPacket packet(kind, Uuid::random());
        packet.offset = fileSize;
        packet.bytes = std::move(bytes);
        return packet.message(0);
    };
    const Bytes frame = frameOf(ToviFileChannelPacket::Kind::chunk, Bytes(piece, 0x5A));
    const Bytes answer = frameOf(ToviFileChannelPacket::Kind::next, std::nullopt);
    const std::size_t frames = static_cast<std::size_t>((fileSize + static_cast<std::int64_t>(piece) - 1) /
                                                        static_cast<std::int64_t>(piece));
    Awaited<bool> finished;
    std::size_t answered = 0;
    Events sent, got; // the sender's and the receiver's, each on its own queue
    sent.reserve(frames * 2);
    got.reserve(frames * 2);
    std::function<void()> sendFrame;
    std::function<void(std::size_t)> readFrame, readAnswer;
    LoopbackPair<> pipe; // released first: no callback runs after it
    if (!pipe.ready) {
        pipe.cancel();
        return std::nullopt;
    }
    auto& receiver = *pipe.accepted;
    auto& sender = *pipe.dialled;
    readFrame = [&](std::size_t rest) {
        receiver.receive(1, rest, [&, rest](Bytes data, bool, const std::optional<NetworkError>& error) {
            if (error) return finished.set(false);
            if (data.size() < rest) return readFrame(rest - data.size());
            got.emplace_back(Clock::now(), Event::chunkWhole);
            got.emplace_back(Clock::now(), Event::answerSent);
            receiver.send(Bytes(answer));
            readFrame(frame.size());
        });
    };
    readAnswer = [&](std::size_t rest) {
        sender.receive(1, rest, [&, rest](Bytes data, bool, const std::optional<NetworkError>& error) {
            if (error) return finished.set(false);
            if (data.size() < rest) return readAnswer(rest - data.size());
            sent.emplace_back(Clock::now(), Event::answerWhole);
            if (++answered == frames) return finished.set(true);
            sendFrame();
            readAnswer(answer.size());
        });
    };
    sendFrame = [&] {
        sent.emplace_back(Clock::now(), Event::chunkSent);
        sender.send(Bytes(frame));
    };
    pipe.receiver.queue.post([&] { readFrame(frame.size()); });
    const auto start = Clock::now();
    pipe.sender.queue.post([&] {
        readAnswer(answer.size());
        sendFrame();
    });
    const auto ok = finished.get(std::chrono::seconds(300));
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    pipe.cancel();
    if (!ok || !*ok) return std::nullopt;
    sent.insert(sent.end(), got.begin(), got.end());
    return Run{elapsed.count(), legsOf(std::move(sent))};
}

} // namespace tovi::bench
