// Bulk throughput of the connection layer over loopback TLS 1.3 (one direction, 1 GiB in 64 KiB
// writes), beside the same transfer made by a bare program on the TLS library with two blocking
// threads. The two run in turns, round by round (alternating which goes first), both sending from
// one buffer; the figure is the median of the per-round ratios. The layer should reach at least
// 90% of the bare figure.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "testing/TestKeys.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/net/Connection.h"
#include "tovi/net/Listener.h"

using namespace tovi;

namespace {

// Both senders count in whole writes, so this has to stay a multiple of writeSize: 1073741824 /
// 65536 is exactly 16384 writes. Otherwise more bytes would be sent than the rates are worked out
// from.
constexpr std::size_t total = std::size_t{1} << 30;
constexpr std::size_t writeSize = 64 * 1024;
// 64 writes of 64 KiB keep up to 4 MiB handed over at once.
constexpr int inFlight = 64; // sends handed to the layer before the first completes
constexpr int rounds = 6;

// Built on first use and kept for the rest of the process, so later rounds reuse it. Both runs
// first ask for it before their clock starts.
const RemoteIdentity& clientIdentity() {
    static const auto identity = fixtures::identityOf(fixtures::deviceKey());
    return identity;
}
const RemoteIdentity& serverIdentity() {
    static const auto identity = fixtures::identityOf(fixtures::macKey());
    return identity;
}

// One transfer through the connection layer; seconds from the first send to the last byte read.
double layerRun(const Bytes& chunk) {
    // Threads, queues and TLS options stand outside the inner block, so they outlast the listener
    // and connections made in it.
    auto serverThread = std::make_shared<net::NetworkThread>("bench.server");
    auto clientThread = std::make_shared<net::NetworkThread>("bench.client");
    ThreadScheduler serverQueue("bench.sq"), clientQueue("bench.cq");
    const auto accept = [](const std::optional<Bytes>& fingerprint, const std::optional<std::string>&) { return fingerprint.has_value(); };
    auto serverTLS = RemoteTLS::hostOptions(serverIdentity().tls(), RemoteTLS::Role::server(), accept);
    auto clientTLS = RemoteTLS::options(clientIdentity().tls(), RemoteTLS::Role::client(RemoteTLS::filesALPN),
                                        [](const std::optional<Bytes>& fingerprint) { return fingerprint.has_value(); });

    {
        std::promise<std::uint16_t> port;
        std::promise<void> received;
        std::shared_ptr<net::Connection> server;
        // Port 0 lets the system pick a free port, which the state handler reads back from the
        // listener once it is ready.
        auto listener = net::Listener::make({"127.0.0.1", 0}, RemoteTLS::parameters(*serverTLS, RemoteTLS::tcpOptions(false), false),
                                            serverThread);
        std::size_t got = 0;
        // Declared out here because the receive callback calls it again after the new-connection
        // handler has returned.
        std::function<void()> readMore;
        listener->setNewConnectionHandler([&](std::shared_ptr<net::Connection> connection) {
            server = connection;
            server->start(serverQueue);
            // Asks for the next piece from inside the completion of the last, so one receive is
            // outstanding at a time.
            readMore = [&] {
                server->receive(1, 4 << 20, [&](Bytes data, bool, const std::optional<NetworkError>& error) {
                    got += data.size();
                    // An error also fulfils the promise, or the wait for the transfer would not
                    // end. Returning here stops the chain, which matters because a second
                    // set_value would throw.
                    if (error || got >= total) return received.set_value();
                    readMore();
                });
            };
            readMore();
        });
        listener->setStateHandler([&](net::ListenerState s, const std::optional<NetworkError>&) {
            if (s == net::ListenerState::ready) port.set_value(listener->port());
        });
        listener->start(serverQueue);
        const auto listening = port.get_future().get();

        auto client = net::Connection::make({"127.0.0.1", listening}, RemoteTLS::parameters(*clientTLS, true), clientThread);
        // Waiting for ready keeps the connection's setup out of the measured time.
        std::promise<void> ready;
        client->setStateHandler([&](net::ConnectionState s, const std::optional<NetworkError>&) {
            if (s == net::ConnectionState::ready) ready.set_value();
        });
        client->start(clientQueue);
        ready.get_future().wait();

        const auto start = std::chrono::steady_clock::now();
        std::size_t queued = 0;
        // Each completion hands over one more write, which holds the number in flight steady.
        // queued grows when a write is handed over, not when it completes, so 16384 sends are made
        // and the last 64 completions find the total reached and do nothing.
        std::function<void()> sendOne = [&] {
            if (queued >= total) return;
            queued += writeSize;
            // The layer owns what it sends: a copy of the shared buffer.
            client->send(Bytes(chunk), [&](const std::optional<NetworkError>&) { sendOne(); });
        };
        // The first sends go out from the queue the client was started on, so this thread does not
        // touch queued itself.
        clientQueue.post([&] {
            for (int i = 0; i < inFlight; ++i) sendOne();
        });
        // The clock stops when the receiver has the bytes, not when the last send completes, since
        // data may still be on its way then.
        received.get_future().wait();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        // The callbacks refer to locals of this block. After the cancel, an empty task on the
        // client's queue is waited for, so that work queued ahead of it is done before those
        // locals go.
        client->cancel();
        std::promise<void> drained;
        clientQueue.post([&] { drained.set_value(); });
        drained.get_future().wait();
        client.reset();
        std::promise<void> serverDone;
        // The server's objects are let go on the queue their handlers were given, and the wait
        // keeps the captured locals alive until that has happened.
        serverQueue.post([&] {
            readMore = nullptr;
            server.reset();
            listener.reset();
            serverDone.set_value();
        });
        serverDone.get_future().wait();
        return elapsed.count();
    }
}

// The same transfer with nothing but the TLS library and two blocking threads.
double bareRun(const Bytes& chunk) {
    auto serverContext = adoptSSLContext(SSL_CTX_new(TLS_server_method()));
    auto clientContext = adoptSSLContext(SSL_CTX_new(TLS_client_method()));
    for (SSL_CTX* context : {serverContext.get(), clientContext.get()}) {
        SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
        // The client does not read after its handshake, so session tickets would sit unread in its
        // socket.
        SSL_CTX_set_num_tickets(context, 0);
    }
    SSL_CTX_use_certificate(serverContext.get(), serverIdentity().certificate().get());
    SSL_CTX_use_PrivateKey(serverContext.get(), serverIdentity().privateKey().get());
    SSL_CTX_use_certificate(clientContext.get(), clientIdentity().certificate().get());
    SSL_CTX_use_PrivateKey(clientContext.get(), clientIdentity().privateKey().get());
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // sin_port stays 0, so bind picks a free port and getsockname writes it back into address
        // for the client to connect to.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

        // In TLS 1.3 the client can finish its handshake before the server does. Waiting for this
        // promise keeps the rest of the server's handshake, and the filling of its 1 MiB buffer,
        // out of the time.
        std::promise<void> handshaken;
        std::thread reader([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            SSL* ssl = SSL_new(serverContext.get());
            SSL_set_fd(ssl, fd);
            SSL_accept(ssl);
            std::vector<std::uint8_t> buffer(1 << 20);
            std::size_t got = 0;
            handshaken.set_value();
            while (got < total) {
                std::size_t n = 0;
                // A read may return far less than the buffer holds, so n is what counts towards
                // the total.
                if (SSL_read_ex(ssl, buffer.data(), buffer.size(), &n) != 1) break;
                got += n;
            }
            SSL_free(ssl);
            ::close(fd);
        });
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Turns Nagle's algorithm off, so a short segment does not wait for an acknowledgement.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        SSL* ssl = SSL_new(clientContext.get());
        SSL_set_fd(ssl, fd);
        SSL_connect(ssl);
        handshaken.get_future().wait();

        const auto start = std::chrono::steady_clock::now();
        // The chunk must be writeSize long, as sent advances by that figure. On a blocking socket,
        // without partial writes enabled, a successful write has taken the whole chunk, so n needs
        // no look.
        for (std::size_t sent = 0; sent < total; sent += writeSize) {
            std::size_t n = 0;
            if (SSL_write_ex(ssl, chunk.data(), chunk.size(), &n) != 1) break;
        }
        // Joining the reader ends the time at the last byte read, as in layerRun, plus the little
        // it takes to close its side.
        reader.join();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        SSL_free(ssl);
        ::close(fd);
        ::close(listener);
        return elapsed.count();
    }
}

// Takes a copy because it sorts. An even count averages the middle two: for 6 values, those at
// index 2 and 3. It needs at least one value, since middle - 1 would wrap on an empty list.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Counters: each side's median throughput (bytes a second) and the median of the per-round
// ratios layer / bare.
void BM_SideBySide(benchmark::State& state) {
    const Bytes chunk(writeSize, 0x5A);
    std::vector<double> bare, layer, ratios;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            double b = 0, l = 0;
            // With 6 rounds each side goes first three times, which evens out any advantage of the
            // order.
            if (round % 2 == 0) {
                b = bareRun(chunk);
                l = layerRun(chunk);
            } else {
                l = layerRun(chunk);
                b = bareRun(chunk);
            }
            bare.push_back(b);
            layer.push_back(l);
            // These are seconds for equal byte counts, so the ratio of speeds is the times turned
            // round: 1.0 s bare and 1.25 s through the layer give 0.8.
            ratios.push_back(b / l);
        }
    }
    const double bytes = static_cast<double>(total);
    state.counters["bare_Bps"] = benchmark::Counter(bytes / median(bare), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["layer_Bps"] = benchmark::Counter(bytes / median(layer), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    // Taken from the pairs, not from the two medians above, so a slow spell of the machine that
    // hits both halves of a round largely cancels out.
    state.counters["ratio"] = median(ratios);
}

} // namespace

// One iteration, because the function repeats the transfer itself. The time reported covers all 12
// transfers and their setup; the counters hold the result.
BENCHMARK(BM_SideBySide)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
