// Moving one 256 MiB file between two file channels over a loopback TLS 1.3 connection of the
// connection layer ("velnor-files/1", pinned P-256 identities), framed as `toviFile` messages.
// Each end runs its channel and its connection's callbacks on its own serial queue, as a main
// thread would, and reads its connection as the session does; each connection has its own
// network thread.
//
// Two anchors over the same kind of connection: the raw pipe of the same build (the same bytes
// in 128 KiB sends, 16 in flight, read as it comes), and a bare stop-and-wait exchange of the
// channel's own frames (each a chunk message of the full chunk size, read whole and answered by
// one message of a request's size before the next goes out), which is the most the protocol's
// one chunk in flight allows. The three run in turns, round by round (sixteen short rounds: on a
// shared machine a burst of other load can slow one side of a round by half); the figures are
// the medians of the per-round ratios: `ratio` channel / stop-and-wait by wall time (goal: at
// least 0.9), `cycle_ratio` the same by the median time from one chunk's arrival to the next's
// (what a chunk costs when no burst is on), `of_pipe` channel / pipe and `wait_of_pipe`
// stop-and-wait / pipe.
//
// Each end notes, on its queue, when a chunk is handed to its connection, when the receive that
// completes a message returns, and when the answer is handed back; the verbose output shows the
// medians of the four legs of an exchange (out, the receiver's turn, back, the sender's turn)
// for the channel and the bare exchange alike.
//
//   bench_NetFileChannelBench   (TOVI_BENCH_DIR picks the disk, default /tmp; TOVI_BENCH_VERBOSE
//                                prints each round with its legs)
#include <benchmark/benchmark.h>

#include "testing/BenchFiles.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "tovi/identity/RemoteIdentity.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/files/ToviFileChannel.h"
#include "tovi/files/ToviFileRules.h"
#include "tovi/core/Uuid.h"
#include "tovi/net/Connection.h"
#include "tovi/net/Listener.h"
#include "tovi/session/MessageReader.h"

using namespace tovi;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t fileSize = std::int64_t(1) << 28;
constexpr int rounds = 16;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// What each end's queue saw of one exchange, in the same places for the channel and the bare
// exchange: a chunk handed to the connection, the receive that completed it on the other end,
// the answer handed back, and the receive that completed the answer.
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

Legs legsOf(Events events) {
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

// One end: a connection, the channel on it, and the reader that feeds the channel.
struct End {
    ThreadScheduler queue;
    std::shared_ptr<net::Connection> connection;
    std::unique_ptr<ToviFileChannel> channel;
    std::function<void()> onChange;
    Events events;                // this end's, on its queue
    Clock::time_point lastPiece;  // when the latest receive completed

    explicit End(std::string name) : queue(std::move(name)) {}

    void attach(std::shared_ptr<net::Connection> c) {
        connection = std::move(c);
        channel = std::make_unique<ToviFileChannel>("peer", true, true, true, true, [this](const auto& packet) {
            connection->send(packet.message(0));
        });
        if (std::getenv("TOVI_BENCH_PACKET_SEND") == nullptr)
            channel->setMessageSend(
                [this](Bytes message) {
                    events.emplace_back(Clock::now(), message.size() > ToviFileRules::chunkByteLimit / 2 ? Event::chunkSent
                                                                                                        : Event::answerSent);
                    connection->send(std::move(message));
                },
                [] { return 0.0; });
        channel->setChangeHandler([this] {
            if (onChange) onChange();
        });
    }

    void readNext() {
        // As the session does: messages as the session's reader cuts them, and a chunk's bytes
        // decoded by the channel once it asked for the next.
        MessageReader::Callbacks callbacks{[this] { return channel != nullptr; }, nullptr,
                                           [this](const StreamHeader&, Bytes body) {
                                               auto incoming = ToviFileChannelPacket::Incoming::read(std::move(body));
                                               if (!incoming) return;
                                               const auto kind = incoming->packet().kind;
                                               if (kind == ToviFileChannelPacket::Kind::chunk)
                                                   events.emplace_back(lastPiece, Event::chunkWhole);
                                               if (kind == ToviFileChannelPacket::Kind::next)
                                                   events.emplace_back(lastPiece, Event::answerWhole);
                                               channel->receive(*incoming);
                                           },
                                           [](const MessageReader::End&) {}, true};
        MessageReader::start(
            [this, c = connection](std::size_t minimum, std::size_t maximum, MessageReader::ReceiveCompletion done) {
                c->receive(minimum, maximum,
                           [this, done = std::move(done)](Bytes content, bool end, const std::optional<NetworkError>& error) {
                               lastPiece = Clock::now();
                               done(std::move(content), end, error);
                           });
            },
            std::move(callbacks));
    }

    // Runs `task` on this end's queue and waits for it.
    void run(std::function<void()> task) {
        Awaited<bool> done;
        queue.post([&] {
            task();
            done.set(true);
        });
        done.get(std::chrono::seconds(30));
    }
};

struct Link {
    fs::path root, source, into;
    std::optional<RemoteIdentity> device = RemoteIdentity::make(*RemoteKey::generate());
    std::optional<RemoteIdentity> mac = RemoteIdentity::make(*RemoteKey::generate());
    std::shared_ptr<net::NetworkThread> deviceNet = std::make_shared<net::NetworkThread>("bench.device.net");
    std::shared_ptr<net::NetworkThread> macNet = std::make_shared<net::NetworkThread>("bench.mac.net");
    std::shared_ptr<net::Listener> listener;
    End sender{"bench.device.main"};
    End receiver{"bench.mac.main"};
    bool ready = false;

    // `withChannels` false leaves the two connections bare, for the pipe.
    explicit Link(bool withChannels = true) {
        const char* base = std::getenv("TOVI_BENCH_DIR");
        std::string pattern = (fs::path(base ? base : "/tmp") / "tovi-netbench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        source = root / "big.bin";
        into = root / "into";
        fs::create_directories(into);
        if (withChannels) writeSource();

        const Bytes devicePin = device->fingerprint();
        const Bytes macPin = mac->fingerprint();
        auto hostTLS =
            RemoteTLS::hostOptions(mac->tls(), RemoteTLS::Role::server(),
                                   [devicePin](const std::optional<Bytes>& fingerprint,
                                               const std::optional<std::string>&) { return fingerprint == devicePin; });
        Awaited<std::shared_ptr<net::Connection>> accepted;
        listener = net::Listener::make({"127.0.0.1", 0},
                                       RemoteTLS::parameters(*hostTLS, RemoteTLS::tcpOptions(false), false), macNet);
        listener->setNewConnectionHandler([&](std::shared_ptr<net::Connection> c) { accepted.set(c); });
        Awaited<net::ListenerState> listening;
        listener->setStateHandler([&](net::ListenerState s, const std::optional<NetworkError>&) { listening.set(s); });
        listener->start(receiver.queue);
        if (listening.get(std::chrono::seconds(10)) != net::ListenerState::ready) return;

        auto deviceTLS =
            RemoteTLS::options(device->tls(), RemoteTLS::Role::client(RemoteTLS::filesALPN),
                               [macPin](const std::optional<Bytes>& fingerprint) { return fingerprint == macPin; });
        auto dialled =
            net::Connection::make({"127.0.0.1", listener->port()}, RemoteTLS::parameters(*deviceTLS, true), deviceNet);
        Awaited<net::ConnectionState> up;
        dialled->setStateHandler([&](net::ConnectionState s, const std::optional<NetworkError>&) {
            if (s != net::ConnectionState::preparing) up.set(s);
        });
        dialled->start(sender.queue);
        const auto host = accepted.get(std::chrono::seconds(10));
        if (!host || !*host) return;
        (*host)->start(receiver.queue);
        if (up.get(std::chrono::seconds(10)) != net::ConnectionState::ready) return;
        dialled->setStateHandler(nullptr);
        if (!withChannels) {
            sender.connection = dialled;
            receiver.connection = *host;
            ready = true;
            return;
        }
        sender.run([&] {
            sender.attach(dialled);
            sender.readNext();
        });
        receiver.run([&] {
            receiver.attach(*host);
            receiver.readNext();
        });
        ready = true;
    }

    ~Link() {
        sender.run([&] { sender.channel.reset(); });
        receiver.run([&] { receiver.channel.reset(); });
        if (sender.connection) sender.connection->setStateHandler(nullptr);
        if (sender.connection) sender.connection->cancel();
        if (receiver.connection) receiver.connection->cancel();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void writeSource() { bench::writeIncompressibleFile(source, fileSize); }
};

// Seconds for one file through the channels; nothing when it did not arrive.
std::optional<Run> channelRun(Link& link) {
    Awaited<std::string> saved;
    link.receiver.run([&] {
        link.receiver.events.clear();
        link.receiver.events.reserve(static_cast<std::size_t>(fileSize / ToviFileRules::chunkByteLimit) * 2 + 8);
        link.receiver.onChange = [&] {
            auto& channel = *link.receiver.channel;
            if (channel.offeredID()) channel.accept(link.into);
            if (channel.state().phase == ToviFileChannel::Phase::idle && !channel.state().note.empty())
                saved.set(channel.state().note);
        };
    });
    link.sender.run([&] {
        link.sender.events.clear();
        link.sender.events.reserve(static_cast<std::size_t>(fileSize / ToviFileRules::chunkByteLimit) * 2 + 8);
    });
    const auto start = std::chrono::steady_clock::now();
    link.sender.queue.post([&] { link.sender.channel->offer(link.source); });
    const auto note = saved.get(std::chrono::seconds(300));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    link.receiver.run([&] { link.receiver.onChange = nullptr; });
    std::error_code ignored;
    fs::remove_all(link.into, ignored);
    fs::create_directories(link.into);
    if (note != "已儲存 big.bin") return std::nullopt;
    Events events = std::move(link.sender.events);
    events.insert(events.end(), link.receiver.events.begin(), link.receiver.events.end());
    return Run{elapsed.count(), legsOf(std::move(events))};
}

// Seconds for the same bytes through a bare connection pair: 128 KiB sends, 16 in flight.
std::optional<double> pipeRun() {
    constexpr std::size_t piece = ToviFileRules::chunkByteLimit;
    const Bytes chunk(piece, 0x5A);
    Awaited<bool> received;
    std::size_t got = 0;
    std::size_t queued = 0;
    std::function<void()> readMore, sendOne;
    Link pipe(false); // released first: no callback runs after it
    if (!pipe.ready) return std::nullopt;
    readMore = [&] {
        pipe.receiver.connection->receive(1, 4 << 20, [&](Bytes data, bool, const std::optional<NetworkError>& error) {
            got += data.size();
            if (error || got >= static_cast<std::size_t>(fileSize)) return received.set(!error);
            readMore();
        });
    };
    pipe.receiver.run([&] { readMore(); });
    sendOne = [&] {
        if (queued >= static_cast<std::size_t>(fileSize)) return;
        queued += piece;
        pipe.sender.connection->send(Bytes(chunk), [&](const std::optional<NetworkError>&) { sendOne(); });
    };
    const auto start = std::chrono::steady_clock::now();
    pipe.sender.queue.post([&] {
        for (int i = 0; i < 16; ++i) sendOne();
    });
    const auto ok = received.get(std::chrono::seconds(300));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!ok || !*ok) return std::nullopt;
    return elapsed.count();
}

// Seconds for the same bytes as the channel's chunk frames, stop and wait: one frame out, read
// whole on the other end, answered by a request-sized message, and only then the next frame.
std::optional<Run> stopAndWaitRun() {
    constexpr std::size_t piece = ToviFileRules::chunkByteLimit;
    const auto frameOf = [](ToviFileChannelPacket::Kind kind, std::optional<Bytes> bytes) {
        ToviFileChannelPacket packet(kind, Uuid::random());
        packet.offset = fileSize;
        packet.bytes = std::move(bytes);
        return packet.message(0);
    };
    const Bytes frame = frameOf(ToviFileChannelPacket::Kind::chunk, Bytes(piece, 0x5A));
    const Bytes answer = frameOf(ToviFileChannelPacket::Kind::next, std::nullopt);
    const std::size_t frames = static_cast<std::size_t>(fileSize) / piece;
    Awaited<bool> finished;
    std::size_t answered = 0;
    Events sent, got; // the sender's and the receiver's, each on its own queue
    sent.reserve(frames * 2);
    got.reserve(frames * 2);
    std::function<void()> sendFrame;
    std::function<void(std::size_t)> readFrame, readAnswer;
    Link pipe(false); // released first: no callback runs after it
    if (!pipe.ready) return std::nullopt;
    readFrame = [&](std::size_t rest) {
        pipe.receiver.connection->receive(1, rest, [&, rest](Bytes data, bool, const std::optional<NetworkError>& error) {
            if (error) return finished.set(false);
            if (data.size() < rest) return readFrame(rest - data.size());
            got.emplace_back(Clock::now(), Event::chunkWhole);
            got.emplace_back(Clock::now(), Event::answerSent);
            pipe.receiver.connection->send(Bytes(answer));
            readFrame(frame.size());
        });
    };
    readAnswer = [&](std::size_t rest) {
        pipe.sender.connection->receive(1, rest, [&, rest](Bytes data, bool, const std::optional<NetworkError>& error) {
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
        pipe.sender.connection->send(Bytes(frame));
    };
    pipe.receiver.run([&] { readFrame(frame.size()); });
    const auto start = std::chrono::steady_clock::now();
    pipe.sender.queue.post([&] {
        readAnswer(answer.size());
        sendFrame();
    });
    const auto ok = finished.get(std::chrono::seconds(300));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!ok || !*ok) return std::nullopt;
    sent.insert(sent.end(), got.begin(), got.end());
    return Run{elapsed.count(), legsOf(std::move(sent))};
}

void SideBySide(benchmark::State& state) {
    Link link;
    if (!link.ready) {
        state.SkipWithError("the loopback TLS connection did not come up");
        return;
    }
    const bool verbose = std::getenv("TOVI_BENCH_VERBOSE") != nullptr;
    std::vector<double> channel, pipe, wait, ratios, cycleRatios, ofPipe, waitOfPipe;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            // The three sides take turns at going first.
            std::optional<double> p;
            std::optional<Run> c, w;
            for (int side = 0; side < 3; ++side) {
                switch ((round + side) % 3) {
                case 0: p = pipeRun(); break;
                case 1: w = stopAndWaitRun(); break;
                default: c = channelRun(link); break;
                }
            }
            if (!c || !p || !w) {
                state.SkipWithError("a transfer did not finish");
                return;
            }
            channel.push_back(c->seconds);
            pipe.push_back(*p);
            wait.push_back(w->seconds);
            ratios.push_back(w->seconds / c->seconds);
            cycleRatios.push_back(w->legs.cycle / c->legs.cycle);
            ofPipe.push_back(*p / c->seconds);
            waitOfPipe.push_back(*p / w->seconds);
            if (verbose) {
                // Each side's legs in µs: out, receiver's turn, back, sender's turn = cycle.
                const auto legs = [](const Legs& l) {
                    char text[96];
                    std::snprintf(text, sizeof text, "%3.0f %2.0f %3.0f %2.0f = %3.0f", l.out * 1e6, l.receiverTurn * 1e6,
                                  l.back * 1e6, l.senderTurn * 1e6, l.cycle * 1e6);
                    return std::string(text);
                };
                std::fprintf(stderr, "round %2d  channel %.3f s [%s]  stop-and-wait %.3f s [%s]  pipe %.3f s\n", round,
                             c->seconds, legs(c->legs).c_str(), w->seconds, legs(w->legs).c_str(), *p);
            }
        }
    }
    const double bytes = static_cast<double>(fileSize);
    const auto rate = [bytes](const std::vector<double>& seconds) {
        return benchmark::Counter(bytes / median(seconds), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    };
    state.counters["pipe_Bps"] = rate(pipe);
    state.counters["wait_Bps"] = rate(wait);
    state.counters["channel_Bps"] = rate(channel);
    state.counters["ratio"] = median(ratios);
    state.counters["cycle_ratio"] = median(cycleRatios);
    state.counters["of_pipe"] = median(ofPipe);
    state.counters["wait_of_pipe"] = median(waitOfPipe);
}

} // namespace

BENCHMARK(SideBySide)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
