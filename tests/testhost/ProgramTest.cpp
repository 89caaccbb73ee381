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

#include "support/Program.h"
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
using tovi::testing::Program;

// Plays both sides of a first contact: everything the client needs is parsed from the program's
// output, as a user would read it. Pairing and session are separate connections, told apart by
// their ALPN and linked by the device's identity. Each await on the output also holds the test
// back until the host has got that far.
TEST(Program, PrintsHowToPairAndServesThePairedDevice) {
    // With port 0 the system picks a free port, so the real one has to be read from the output.
    Program host({"--listen", "127.0.0.1:0", "--no-bonjour", "--size", "160x96", "--fps", "10"});
    const auto listening = host.await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
    ASSERT_TRUE(listening);
    const auto port = static_cast<std::uint16_t>(std::stoi((*listening)[1]));
    // 43 characters of unpadded Base64URL hold exactly 32 bytes.
    const auto key = host.await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
    ASSERT_TRUE(key);
    const auto fingerprint = Base64URL::decode((*key)[1].str());
    ASSERT_TRUE(fingerprint);
    const auto code = host.await(std::regex(R"(pairing code: (\d{4}) (\d{4}) (\d{4}))"));
    ASSERT_TRUE(code);
    ASSERT_TRUE(host.await(std::regex("pairing link: velnortovi://pair\\?")));

    const auto device = *RemoteIdentity::make(*RemoteKey::generate());
    // The code is printed in three groups of four digits, but the key is derived from the twelve
    // digits without spaces.
    const auto pairingKey = PairingProof::codeKey((*code)[1].str() + (*code)[2].str() + (*code)[3].str(), *fingerprint);
    ASSERT_TRUE(pairingKey);
    {
        testing::ScriptedClient pairing(device);
        ASSERT_TRUE(pairing.connect(port, RemoteTLS::pairingALPN, *fingerprint));
        // The device's fingerprint comes first in the request and the host's first in the check of
        // the answer, so the two directions are not interchangeable.
        pairing.send(K::pairRequest, PairingExchange::request(PairRequest::code, *pairingKey, device.fingerprint(),
                                                              *fingerprint, "Program Test"));
        const auto answer = pairing.awaitKind(K::pairResult);
        ASSERT_TRUE(answer);
        const auto result = PairingExchange::readResult(answer->header, answer->payload);
        ASSERT_TRUE(result);
        EXPECT_TRUE(PairingExchange::accepted(*result, *pairingKey, *fingerprint, device.fingerprint()));
    }
    EXPECT_TRUE(host.await(std::regex("paired with Program Test")));

    // Same identity as in pairing: the host recognises the device by it, and no code is sent this
    // time.
    testing::ScriptedClient session(device);
    ASSERT_TRUE(session.connect(port, RemoteTLS::sessionALPN, *fingerprint));
    session.send(K::hello, Hello::forThisDevice());
    EXPECT_TRUE(session.awaitKind(K::windowList));
    EXPECT_TRUE(session.awaitKind(K::frame));

    EXPECT_EQ(host.stop(), 0);
    // The goodbye is read after the program has exited, so it must have been sent before the host
    // went down.
    const auto goodbye = session.awaitKind(K::goodbye);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(Wire::decode<Goodbye>(goodbye->payload)->reason, Goodbye::quit);
}

} // namespace
} // namespace tovi::testhost
