// Two programs' worth of the library on loopback: a host with its listener and a device that
// dials it with the pairing protocol, pins what it knows, and pairs by code or by link.
#include <gtest/gtest.h>

#include "NetFixtures.h"
#include "support/PairingHalves.h"
#include "testing/TestKeys.h"
#include "tovi/identity/MacID.h"
#include "tovi/pairing/PairLink.h"
#include "tovi/identity/RemoteTLS.h"
#include "tovi/identity/TLSStatus.h"
#include "tovi/net/Listener.h"
#include "tovi/session/MessageReader.h"
#include "tovi/host/pairing/PairingCodeHost.h"

using namespace tovi;
using namespace tovi::fixtures;
using net::ConnectionState;

namespace {

// One frame (header and payload) read by the library's reader with one limit for every kind;
// nothing for an empty payload, a longer one or an end before it.
std::optional<Bytes> readFrame(net::Connection& connection, std::int64_t limit) {
    auto box = std::make_shared<Awaited<std::optional<Bytes>>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    MessageReader::start(
        [&connection](std::size_t minimum, std::size_t maximum, MessageReader::ReceiveCompletion completion) {
            connection.receive(minimum, maximum, std::move(completion));
        },
        {[done] { return !done->load(); }, nullptr,
         [box, done](const StreamHeader& header, Bytes payload) {
             done->store(true);
             if (payload.empty()) return box->set(std::nullopt);
             box->set(StreamMessage{header.kind, header.timestamp, header.isKeyframe, std::move(payload)}.serialized());
         },
         [box](const MessageReader::End&) { box->set(std::nullopt); }},
        MessageReader::Limit::of(limit));
    return box->get().value_or(std::nullopt);
}

class PairingOverTLS : public ::testing::Test {
protected:
    RemoteIdentity device = identityOf(deviceKey());
    RemoteIdentity mac = identityOf(macKey());
    ThreadScheduler hostQueue{"test.host"};
    ThreadScheduler deviceQueue{"test.device"};
    std::shared_ptr<net::Listener> listener;
    std::shared_ptr<HostHalf> host = std::make_shared<HostHalf>();
    std::mutex mutex;
    std::vector<std::shared_ptr<net::Connection>> served;
    std::vector<std::thread> answering;

    void SetUp() override {
        host->macFingerprint = mac.fingerprint();
        host->secret = Bytes(16, 0x21);
        host->code = *PairingCode::generate();
        // Any device may ask to pair; sessions would be for paired devices only.
        auto tls = RemoteTLS::hostOptions(mac.tls(), RemoteTLS::Role::server(),
                                          [](const std::optional<Bytes>& fingerprint, const std::optional<std::string>& protocol) {
                                              return fingerprint.has_value() && protocol == RemoteTLS::pairingALPN;
                                          });
        listener = net::Listener::make({"::1", 0}, RemoteTLS::parameters(*tls, RemoteTLS::tcpOptions(false), false));
        listener->setNewConnectionHandler([this, host = host](std::shared_ptr<net::Connection> connection) {
            connection->start(hostQueue);
            std::lock_guard lock(mutex);
            served.push_back(connection);
            // The host answers from its own thread of work, as a host program would.
            answering.emplace_back([connection, host] {
                const auto request = readFrame(*connection, StreamMessage::maxClientPayload);
                const auto deviceFingerprint = RemoteTLS::peerFingerprint(connection->tlsMetadata());
                if (!request || !deviceFingerprint) return;
                connection->send(host->answer(*request, *deviceFingerprint));
            });
        });
        Awaited<net::ListenerState> ready;
        listener->setStateHandler([&](net::ListenerState state, const std::optional<NetworkError>&) { ready.set(state); });
        listener->start(hostQueue);
        ASSERT_EQ(ready.get(), net::ListenerState::ready);
    }

    void TearDown() override {
        listener.reset();
        std::lock_guard lock(mutex);
        for (auto& connection : served) connection->cancel();
        for (auto& thread : answering) thread.join();
        served.clear();
    }

    struct Result {
        std::optional<PairingExchange::Paired> paired;
        std::optional<std::int32_t> status;
    };

    // The device half: dial with the pairing protocol (pinned to the link's key when there is one),
    // derive the key from what TLS showed, send the request, read the answer.
    Result pair(std::string_view method, const std::string& typed) {
        std::optional<Bytes> pin;
        std::optional<Bytes> secret;
        if (method == PairRequest::qr) {
            const auto link = std::get<PairLink>(PairLink::parse(typed));
            pin = link.fingerprint;
            secret = link.secret;
        }
        auto tls = RemoteTLS::options(device.tls(), RemoteTLS::Role::client(RemoteTLS::pairingALPN),
                                      [pin](const std::optional<Bytes>& fingerprint) {
                                          return fingerprint && (!pin || fingerprint == pin);
                                      });
        Recorder states; // outlives the connection and its callbacks
        auto connection = net::Connection::make({"::1", listener->port()}, RemoteTLS::parameters(*tls, true));
        connection->setStateHandler(states.handler());
        connection->start(deviceQueue);
        const auto state = states.await({ConnectionState::ready, ConnectionState::failed, ConnectionState::waiting});
        Result result;
        if (!state || state->first != ConnectionState::ready) {
            if (state && state->second) result.status = RemoteTLS::status(*state->second);
            return result;
        }
        DeviceHalf half{device.fingerprint(), *RemoteTLS::peerFingerprint(connection->tlsMetadata()), {}};
        half.key = secret ? PairingProof::qrKey(*secret)
                          : *PairingProof::codeKey(std::get<std::string>(PairingCode::check(typed)), half.macFingerprint);
        connection->send(half.requestFrame(method));
        if (const auto answer = readFrame(*connection, StreamMessage::maxPairingPayload)) result.paired = half.read(*answer);
        connection->cancel();
        return result;
    }
};

} // namespace

TEST_F(PairingOverTLS, PairsByCodeAndByLinkOrRefuses) {
    const auto link = PairLink::make(mac.fingerprint(), *host->secret, "Studio", listener->port(), {}).url();
    const auto byCode = pair(PairRequest::code, PairingCode::grouped(*host->code));
    ASSERT_TRUE(byCode.paired);
    EXPECT_EQ(byCode.paired->macID, MacID::make(mac.fingerprint()));
    EXPECT_EQ(byCode.paired->name, "Studio");
    const auto byLink = pair(PairRequest::qr, link);
    ASSERT_TRUE(byLink.paired);

    // A link made by another Mac: the pin refuses this one in the handshake.
    const auto foreign = PairLink::make(device.fingerprint(), *host->secret, "Other", listener->port(), {}).url();
    const auto pinned = pair(PairRequest::qr, foreign);
    EXPECT_FALSE(pinned.paired);
    EXPECT_EQ(pinned.status, TLSStatus::badCertificate);

    // An impostor answer is refused by the device even though TLS succeeded.
    host->tamper = [](PairResult& result) { result.proof = Base64URL::encode(Bytes(32, 3)); };
    EXPECT_FALSE(pair(PairRequest::qr, link).paired);
}
