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

#include "bench/LoopbackExchange.h"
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
using namespace tovi::bench;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t fileSize = std::int64_t(1) << 28;
constexpr int rounds = 16;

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
    LoopbackPair<End> pair;
    End& sender = pair.sender;
    End& receiver = pair.receiver;
    bool ready = false;

    Link() {
        const char* base = std::getenv("TOVI_BENCH_DIR");
        std::string pattern = (fs::path(base ? base : "/tmp") / "tovi-netbench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        source = root / "big.bin";
        into = root / "into";
        fs::create_directories(into);
        bench::writeIncompressibleFile(source, fileSize);
        if (!pair.ready) return;
        sender.run([&] {
            sender.attach(pair.dialled);
            sender.readNext();
        });
        receiver.run([&] {
            receiver.attach(pair.accepted);
            receiver.readNext();
        });
        ready = true;
    }

    ~Link() {
        sender.run([&] { sender.channel.reset(); });
        receiver.run([&] { receiver.channel.reset(); });
        if (pair.dialled) pair.dialled->setStateHandler(nullptr);
        pair.cancel();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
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
    LoopbackPair<> pipe; // released first: no callback runs after it
    if (!pipe.ready) {
        pipe.cancel();
        return std::nullopt;
    }
    readMore = [&] {
        pipe.accepted->receive(1, 4 << 20, [&](Bytes data, bool, const std::optional<NetworkError>& error) {
            got += data.size();
            if (error || got >= static_cast<std::size_t>(fileSize)) return received.set(!error);
            readMore();
        });
    };
    pipe.receiver.queue.post([&] { readMore(); });
    sendOne = [&] {
        if (queued >= static_cast<std::size_t>(fileSize)) return;
        queued += piece;
        pipe.dialled->send(Bytes(chunk), [&](const std::optional<NetworkError>&) { sendOne(); });
    };
    const auto start = std::chrono::steady_clock::now();
    pipe.sender.queue.post([&] {
        for (int i = 0; i < 16; ++i) sendOne();
    });
    const auto ok = received.get(std::chrono::seconds(300));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    pipe.cancel();
    if (!ok || !*ok) return std::nullopt;
    return elapsed.count();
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
                case 1: w = stopAndWaitRun(fileSize); break;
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
