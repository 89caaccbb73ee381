// Moving one 1 GiB file between two file channels over a loopback TLS 1.3 connection of the
// connection layer ("velnor-files/1", pinned P-256 identities), framed as `toviFile` messages.
// Each end runs its channel and its connection's callbacks on its own serial queue, as a main
// thread would; each connection has its own network thread.
//
// The anchor is the raw pipe of the same build: 1 GiB of 128 KiB sends over the same kind of
// connection, read as it comes. The two run in turns, round by round; the figure is the median
// of the per-round ratios channel / pipe (goal: at least 0.5).
//
//   bench_NetFileChannelBench   (TOVI_BENCH_DIR picks the disk; default /tmp)
#include <benchmark/benchmark.h>

#include "testing/BenchFiles.h"

#include <algorithm>
#include <condition_variable>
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
#include "tovi/net/Connection.h"
#include "tovi/net/Listener.h"
#include "tovi/session/MessageReader.h"

using namespace tovi;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t fileSize = std::int64_t(1) << 30;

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
    Bytes spare; // the last chunk's buffer, decoded into again

    explicit End(std::string name) : queue(std::move(name)) {}

    void attach(std::shared_ptr<net::Connection> c) {
        connection = std::move(c);
        channel = std::make_unique<ToviFileChannel>("peer", true, true, true, true, [this](const auto& packet) {
            connection->send(packet.message(0));
        });
        channel->setChangeHandler([this] {
            if (onChange) onChange();
        });
    }

    void readNext() {
        MessageReader::start(
            [c = connection](std::size_t minimum, std::size_t maximum, MessageReader::ReceiveCompletion done) {
                c->receive(minimum, maximum, std::move(done));
            },
            {[this] { return channel != nullptr; }, nullptr,
             [this](const StreamHeader&, Bytes body) {
                 auto packet = ToviFileChannelPacket::decode(body, std::move(spare));
                 if (!packet) return;
                 channel->receive(*packet);
                 if (packet->bytes) spare = std::move(*packet->bytes);
             },
             [](const MessageReader::End&) {}});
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
std::optional<double> channelRun(Link& link) {
    Awaited<std::string> saved;
    link.receiver.run([&] {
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
    return elapsed.count();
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void SideBySide(benchmark::State& state) {
    Link link;
    if (!link.ready) {
        state.SkipWithError("the loopback TLS connection did not come up");
        return;
    }
    std::vector<double> channel, pipe, ratios;
    for (auto _ : state) {
        for (int round = 0; round < 4; ++round) {
            std::optional<double> c, p;
            if (round % 2 == 0) {
                p = pipeRun();
                c = channelRun(link);
            } else {
                c = channelRun(link);
                p = pipeRun();
            }
            if (!c || !p) {
                state.SkipWithError("a transfer did not finish");
                return;
            }
            channel.push_back(*c);
            pipe.push_back(*p);
            ratios.push_back(*p / *c);
        }
    }
    const double bytes = static_cast<double>(fileSize);
    state.counters["pipe_Bps"] = benchmark::Counter(bytes / median(pipe), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["channel_Bps"] =
        benchmark::Counter(bytes / median(channel), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["ratio"] = median(ratios);
}

} // namespace

BENCHMARK(SideBySide)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
