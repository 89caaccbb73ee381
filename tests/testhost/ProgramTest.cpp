// The tovi-testhost program as a test outside the library drives it: start it with port 0, read
// the address, key and pairing code it prints, pair and open a session, stop it with SIGTERM.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "support/ScriptedClient.h"
#include "tovi/core/Base64URL.h"
#include "tovi/pairing/Goodbye.h"
#include "tovi/session/Hello.h"
#include "tovi/pairing/PairingExchange.h"
#include "tovi/pairing/PairingProof.h"
#include "tovi/identity/RemoteKey.h"
#include "tovi/identity/RemoteTLS.h"

namespace tovi::testhost {
namespace {

using namespace std::chrono_literals;
using K = StreamMessageKind;

// The program with its standard output on a pipe; killed if the test leaves it running.
class Program {
public:
    explicit Program(std::vector<std::string> arguments) {
        int pipes[2];
        if (::pipe2(pipes, O_CLOEXEC) != 0) return;
        const std::string path = std::string(TOVI_BINARY_DIR) + "/testhost/tovi-testhost";
        arguments.insert(arguments.begin(), path);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipes[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (auto& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipes[1]);
        out_ = pipes[0];
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // The first printed line matching `pattern` (waiting up to 10 s), with its groups.
    std::optional<std::smatch> await(const std::regex& pattern) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                lines_.push_back(buffer_.substr(0, end));
                buffer_.erase(0, end + 1);
            }
            while (next_ < lines_.size()) {
                std::smatch match;
                if (std::regex_search(lines_[next_++], match, pattern)) return match;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return std::nullopt;
            pollfd readable{out_, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const auto n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Sends SIGTERM and waits (up to 10 s) for the exit status.
    std::optional<int> stop() {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

TEST(Program, PrintsHowToPairAndServesThePairedDevice) {
    Program host({"--listen", "127.0.0.1:0", "--no-bonjour", "--size", "160x96", "--fps", "10"});
    const auto listening = host.await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
    ASSERT_TRUE(listening);
    const auto port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    const auto fingerprint = Base64URL::decode((*key)[1].str());
    ASSERT_TRUE(fingerprint);
    const auto code = host.await(std::regex(R"(pairing code: (\d{4}) (\d{4}) (\d{4}))"));
    ASSERT_TRUE(code);
    ASSERT_TRUE(host.await(std::regex("pairing link: velnortovi://pair\\?")));

    const auto device = *RemoteIdentity::make(*RemoteKey::generate());
    const auto pairingKey = PairingProof::codeKey((*code)[1].str() + (*code)[2].str() + (*code)[3].str(), *fingerprint);
    ASSERT_TRUE(pairingKey);
    {
        testing::ScriptedClient pairing(device);
        ASSERT_TRUE(pairing.connect(port, RemoteTLS::pairingALPN, *fingerprint));
        pairing.send(K::pairRequest, PairingExchange::request(PairRequest::code, *pairingKey, device.fingerprint(),
                                                              *fingerprint, "Program Test"));
        const auto answer = pairing.awaitKind(K::pairResult);
        ASSERT_TRUE(answer);
        const auto result = PairingExchange::readResult(answer->header, answer->payload);
        ASSERT_TRUE(result);
        EXPECT_TRUE(PairingExchange::accepted(*result, *pairingKey, *fingerprint, device.fingerprint()));
    }
    EXPECT_TRUE(host.await(std::regex("paired with Program Test")));

    testing::ScriptedClient session(device);
    ASSERT_TRUE(session.connect(port, RemoteTLS::sessionALPN, *fingerprint));
    session.send(K::hello, Hello::forThisDevice());
    EXPECT_TRUE(session.awaitKind(K::windowList));
    EXPECT_TRUE(session.awaitKind(K::frame));

    EXPECT_EQ(host.stop(), 0);
    const auto goodbye = session.awaitKind(K::goodbye);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(Wire::decode<Goodbye>(goodbye->payload)->reason, Goodbye::quit);
}

} // namespace
} // namespace tovi::testhost
