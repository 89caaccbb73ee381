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
//   bench_NetFileChannelBench   (TOVI_BENCH_DIR picks the disk, default /tmp; TOVI_BENCH_VERBOSE
//                                prints each round)
#include <benchmark/benchmark.h>

#include "testing/BenchFiles.h"

#include <algorithm>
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

// One transfer: its wall time, and the median time from one chunk's arrival to the next's, which
// a burst of the machine's other load moves far less than the wall time.
struct Run {
    double seconds;
    double cycle;
};

double medianGap(const std::vector<Clock::time_point>& arrivals) {
    std::vector<double> gaps;
    gaps.reserve(arrivals.size());
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        gaps.push_back(std::chrono::duration<double>(arrivals[i] - arrivals[i - 1]).count());
    return gaps.empty() ? 0 : median(std::move(gaps));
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

// One end: a connection, the channel on it, and the reader that feeds the channel.
struct End {
    ThreadScheduler queue;
    std::shared_ptr<net::Connection> connection;
    std::unique_ptr<ToviFileChannel> channel;
    std::function<void()> onChange;
    std::vector<Clock::time_point> chunksIn; // when each chunk message was whole, on this end's queue

    explicit End(std::string name) : queue(std::move(name)) {}

    void attach(std::shared_ptr<net::Connection> c) {
        connection = std::move(c);
        channel = std::make_unique<ToviFileChannel>("peer", true, true, true, true, [this](const auto& packet) {
            connection->send(packet.message(0));
        });
        if (std::getenv("TOVI_BENCH_PACKET_SEND") == nullptr)
            channel->setMessageSend([this](Bytes message) { connection->send(std::move(message)); }, [] { return 0.0; });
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
                                               if (incoming->packet().kind == ToviFileChannelPacket::Kind::chunk)
                                                   chunksIn.push_back(Clock::now());
                                               channel->receive(*incoming);
                                           },
                                           [](const MessageReader::End&) {}, true};
        MessageReader::start(
            [c = connection](std::size_t minimum, std::size_t maximum, MessageReader::ReceiveCompletion done) {
                c->receive(minimum, maximum, std::move(done));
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
        link.receiver.chunksIn.clear();
        link.receiver.chunksIn.reserve(static_cast<std::size_t>(fileSize / ToviFileRules::chunkByteLimit) + 1);
        link.receiver.onChange = [&] {
            auto& channel = *link.receiver.channel;
            if (channel.offeredID()) channel.accept(link.into);
            if (channel.state().phase == ToviFileChannel::Phase::idle && !channel.state().note.empty())
                saved.set(channel.state().note);
        };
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
    return Run{elapsed.count(), medianGap(link.receiver.chunksIn)};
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
    std::vector<Clock::time_point> framesIn;
    framesIn.reserve(frames);
    std::function<void()> sendFrame;
    std::function<void(std::size_t)> readFrame, readAnswer;
    Link pipe(false); // released first: no callback runs after it
    if (!pipe.ready) return std::nullopt;
    readFrame = [&](std::size_t rest) {
        pipe.receiver.connection->receive(1, rest, [&, rest](Bytes data, bool, const std::optional<NetworkError>& error) {
            if (error) return finished.set(false);
            if (data.size() < rest) return readFrame(rest - data.size());
            framesIn.push_back(Clock::now());
            pipe.receiver.connection->send(Bytes(answer));
            readFrame(frame.size());
        });
    };
    readAnswer = [&](std::size_t rest) {
        pipe.sender.connection->receive(1, rest, [&, rest](Bytes data, bool, const std::optional<NetworkError>& error) {
            if (error) return finished.set(false);
            if (data.size() < rest) return readAnswer(rest - data.size());
            if (++answered == frames) return finished.set(true);
            sendFrame();
            readAnswer(answer.size());
        });
    };
    sendFrame = [&] { pipe.sender.connection->send(Bytes(frame)); };
    pipe.receiver.run([&] { readFrame(frame.size()); });
    const auto start = std::chrono::steady_clock::now();
    pipe.sender.queue.post([&] {
        readAnswer(answer.size());
        sendFrame();
    });
    const auto ok = finished.get(std::chrono::seconds(300));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!ok || !*ok) return std::nullopt;
    return Run{elapsed.count(), medianGap(framesIn)};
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
            cycleRatios.push_back(w->cycle / c->cycle);
            ofPipe.push_back(*p / c->seconds);
            waitOfPipe.push_back(*p / w->seconds);
            if (verbose)
                std::fprintf(stderr, "round %2d  channel %.3f s (%.0f µs a chunk)  stop-and-wait %.3f s (%.0f µs)  pipe %.3f s\n",
                             round, c->seconds, c->cycle * 1e6, w->seconds, w->cycle * 1e6, *p);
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
