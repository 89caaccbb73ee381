// The reference host under load, as a plain program that prints its figures:
// - TLS ready: how long a new client's handshake takes while a 2160p session streams (encoding
//   runs on the picture stream's own queue) next to the same with no session, paired runs.
// - Memory over rounds: resident size before and after rounds of sessions that open, watch for a
//   second and close; sessions of one picture share one encoder, which goes with the last of them.
//   Measured on the program (build/testhost/tovi-testhost) so the clients' memory stays out.
//
//   build/bench/bench_TestHostBench [rounds] [sessions per round]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testhost/TestHost.h"
#include "tovi/core/Base64URL.h"
#include "tovi/core/StreamMessage.h"
#include "tovi/identity/RemoteIdentity.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/net/Connection.h"
#include "tovi/session/Hello.h"
#include "tovi/session/Viewport.h"

namespace {

using namespace tovi;
using Clock = std::chrono::steady_clock;

// A session client that says hello and then reads and discards everything.
class Watcher {
public:
    // The pin is captured by value because the check runs during the handshake, after this
    // constructor may have returned.
    Watcher(ThreadScheduler& queue, const RemoteIdentity& identity, std::uint16_t port, const Bytes& pin) {
        auto tls = RemoteTLS::options(identity.tls(), RemoteTLS::Role::client(RemoteTLS::sessionALPN),
                                      [pin](const std::optional<Bytes>& fingerprint) { return fingerprint == pin; });
        connection_ = net::Connection::make({"127.0.0.1", port}, RemoteTLS::parameters(std::move(*tls), true));
        // Set before start so that no state change is missed. The lock is dropped before waiting
        // threads are woken and before reading begins.
        connection_->setStateHandler([this](net::ConnectionState state, const std::optional<NetworkError>&) {
            {
                std::lock_guard lock(mutex_);
                state_ = state;
            }
            changed_.notify_all();
            if (state == net::ConnectionState::ready) readMore();
        });
        // Taken just before start, so the figure covers the TCP connection as well as the TLS
        // handshake.
        started_ = Clock::now();
        connection_->start(queue);
    }
    // The state handler holds this, so it is cleared before the cancel, whose own state change
    // would otherwise reach a watcher that is going away.
    ~Watcher() {
        connection_->setStateHandler({});
        connection_->cancel();
    }
    // Seconds until ready, or a negative value when it never became ready.
    double awaitReady() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return state_ && *state_ != net::ConnectionState::preparing;
        });
        if (state_ != net::ConnectionState::ready) return -1;
        return std::chrono::duration<double>(Clock::now() - started_).count();
    }
    // Both callers wait for ready first. The hello goes out ahead of the viewport, which carries
    // the picture size wanted.
    void hello(double width, double height) {
        send(StreamMessageKind::hello, Wire::encode(Hello::forThisDevice()));
        send(StreamMessageKind::viewport, Wire::encode(Viewport{width, height, 1.0, false, 60}));
    }

private:
    void send(StreamMessageKind kind, Bytes payload) {
        connection_->send(StreamMessage{kind, 0, false, std::move(payload)}.serialized());
    }
    void readMore() {
        // The data is dropped and the next receive asked for, so the host keeps having a client
        // that takes its stream. The end of the stream or an error stops the chain.
        connection_->receive(1, 1 << 20, [this](Bytes, bool complete, const std::optional<NetworkError>& error) {
            if (!complete && !error) readMore();
        });
    }

    std::shared_ptr<net::Connection> connection_;
    // Guards state_, which the connection's handler writes and awaitReady reads on the caller's
    // thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    // Empty until the first state is reported, which awaitReady treats as still waiting.
    std::optional<net::ConnectionState> state_;
    Clock::time_point started_;
};

// The second field of statm is the resident size in pages. With 4096-byte pages, 25600 of them
// give 104.9, in MB of a million bytes. If the file can't be read the result is 0.
double residentMB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// tovi-testhost as a child, its port and key read from what it prints.
struct Program {
    // Stays -1 if no pipe could be made, and is also -1 after a failed fork. The destructor tests
    // for it because kill with -1 would signal every process this user may signal.
    pid_t pid = -1;
    std::uint16_t port = 0;
    Bytes fingerprint;

    explicit Program(std::vector<std::string> arguments) {
        int pipes[2];
        // Close-on-exec shuts both pipe ends in the program once it starts. The copy dup2 puts on
        // its standard output does not inherit the flag and stays open.
        if (::pipe2(pipes, O_CLOEXEC) != 0) return;
        const std::string path = std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost";
        arguments.insert(arguments.begin(), path);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pipes[1], STDOUT_FILENO);
            // execv wants a list ending in null. The pointers lead into arguments, which lives
            // until the new program takes over. If that fails, _exit leaves without flushing
            // output buffers copied from the parent.
            std::vector<char*> argv;
            for (auto& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipes[1]);
        std::string text;
        const std::regex listening("listening on [^ ]+:([0-9]+)"), key("host key: ([A-Za-z0-9_-]+)");
        std::smatch match;
        // Up to 100 waits of 100 ms, about 10 seconds if nothing is printed. A line may arrive
        // split over two reads, so the searches run over all the text so far.
        for (int i = 0; i < 100 && fingerprint.empty(); ++i) {
            pollfd readable{pipes[0], POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) continue;
            char chunk[4096];
            const auto n = ::read(pipes[0], chunk, sizeof chunk);
            // End of output, for instance when the program could not be run. It shows here because
            // the parent has closed its own write end; port and key then stay unset for the caller
            // to notice.
            if (n <= 0) break;
            text.append(chunk, static_cast<std::size_t>(n));
            if (std::regex_search(text, match, listening)) port = static_cast<std::uint16_t>(std::stoi(match[1]));
            if (std::regex_search(text, match, key)) fingerprint = Base64URL::decode(match[1].str()).value_or(Bytes{});
        }
        out = pipes[0]; // kept open so its writes never fail
    }
    ~Program() {
        // Waiting after the signal reaps the child, so it is gone, and not left as a zombie, when
        // the destructor returns.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    // The initial value is set before the constructor's body runs, so it holds only if that body
    // returned early.
    int out = -1;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Runs the host inside this process, on a port the system picks. Returns null after printing the
// reason if it can't start.
std::unique_ptr<testhost::TestHost> startHost(int width, int height) {
    testhost::HostOptions options;
    options.listen.port = 0;
    options.openDoor = true;
    options.width = width;
    options.height = height;
    options.fps = 60;
    std::string error;
    auto host = testhost::TestHost::start(options, error);
    if (!host) std::fprintf(stderr, "host: %s\n", error.c_str());
    return host;
}

void handshakes(const RemoteIdentity& identity) {
    ThreadScheduler queue("bench.client");
    auto host = startHost(3840, 2160);
    if (!host) return;
    std::vector<double> idle, loaded;
    // Declared after the host and the queue, so it is destroyed before them. The last run leaves
    // it open.
    std::unique_ptr<Watcher> big;
    for (int run = 0; run < 40; ++run) {
        // Paired: every other run with the 2160p session streaming.
        const bool withLoad = run % 2 == 1;
        // The big session is made anew for each loaded run, because the idle run after it closes
        // it. The 200 ms pause there gives the host time to wind the stream down before the next
        // probe.
        if (withLoad && !big) {
            big = std::make_unique<Watcher>(queue, identity, host->port(), host->fingerprint());
            big->awaitReady();
            big->hello(3840, 2160);
            std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the stream is running
        } else if (!withLoad && big) {
            big.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        Watcher probe(queue, identity, host->port(), host->fingerprint());
        const double seconds = probe.awaitReady();
        // Probes that never became ready are left out, so the printed count can be below 20 a
        // side.
        if (seconds >= 0) (withLoad ? loaded : idle).push_back(seconds * 1000);
    }
    std::printf("TLS ready, ms          p50      p95    (runs)\n");
    std::printf("  no session        %7.2f  %7.2f    (%zu)\n", percentile(idle, 0.5), percentile(idle, 0.95), idle.size());
    std::printf("  2160p streaming   %7.2f  %7.2f    (%zu)\n", percentile(loaded, 0.5), percentile(loaded, 0.95),
                loaded.size());
}

void rounds(const RemoteIdentity& identity, int count, int perRound) {
    ThreadScheduler queue("bench.client");
    Program host({"--listen", "127.0.0.1:0", "--open-door", "--size", "1280x720", "--fps", "60"});
    if (host.port == 0 || host.fingerprint.empty()) {
        std::fprintf(stderr, "tovi-testhost did not start\n");
        return;
    }
    // Lets the program settle after starting, so the baseline is not taken halfway through its
    // setup.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = residentMB(host.pid);
    std::printf("host memory, MB: %.1f before the first round\n", before);
    double firstRound = before;
    for (int round = 1; round <= count; ++round) {
        // All sessions of a round are started before the first is waited for, so their handshakes
        // overlap.
        std::vector<std::unique_ptr<Watcher>> sessions;
        for (int i = 0; i < perRound; ++i) {
            sessions.push_back(std::make_unique<Watcher>(queue, identity, host.port, host.fingerprint));
        }
        for (auto& s : sessions) {
            s->awaitReady();
            s->hello(1280, 720); // one picture for all
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double during = residentMB(host.pid);
        // Destroying the watchers cancels their connections. The pause that follows gives the host
        // time to release the sessions before it is measured.
        sessions.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double after = residentMB(host.pid);
        // The first round also pages in the encoder's code and the TLS library's tables, once.
        if (round == 1) firstRound = after;
        // Growth is shown against both baselines: 50 MB before, 60 after round 1 and 63 now print
        // as +26.0% and +5.0%. Round 1 itself shows +0.0% in the last column.
        std::printf("  round %d: %d sessions, %.1f while open, %.1f after (%+.1f%% of before, %+.1f%% of round 1)\n",
                    round, perRound, during, after, (after - before) / before * 100,
                    (after - firstRound) / firstRound * 100);
    }
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which max raises to 1, so at least one round of
    // one session runs.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int perRound = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const auto key = RemoteKey::generate();
    const auto identity = key ? RemoteIdentity::make(*key) : std::nullopt;
    if (!identity) return 1;
    // The host inside this process is gone when this returns, so it does not compete with the
    // separate program that rounds() starts.
    handshakes(*identity);
    rounds(*identity, count, perRound);
    return 0;
}
