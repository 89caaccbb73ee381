/*
 * Sends one pairing request on an open connection, reads the reply as a header and then a payload,
 * and reports the outcome once through done. begin starts the timer and, when a proof is needed,
 * has the key derived on the worker before send; send and header each ask for the next read, and
 * every path finishes in end. Read callbacks post to the network queue before they touch the
 * shared state. finished_ turns whatever arrives after the end into a no-op.
 */
#include "PairingExchanger.h"

#include "tovi/core/StreamMessage.h"
#include "tovi/identity/TLSStatus.h"
#include "tovi/pairing/PairingExchange.h"

namespace tovi {
namespace {

// The Mac refused the device's certificate: in TLS 1.3 that shows only after the handshake.
bool refusedCertificate(const std::optional<NetworkError>& error) {
    return error && error->domain == NetworkError::Domain::tls &&
           (error->code == TLSStatus::peerCertificateUnknown || error->code == TLSStatus::peerBadCertificate);
}

} // namespace

PairingExchanger::PairingExchanger(ConnectionRef connection, Queues queues, PairingAsk ask,
                                   std::function<void(PairingAnswer)> done)
    : connection_(std::move(connection)), queues_(std::move(queues)), ask_(std::move(ask)), done_(std::move(done)) {}

void PairingExchanger::run(ConnectionRef connection, Queues queues, PairingAsk ask,
                           std::function<void(PairingAnswer)> done) {
    // The object must already be owned by a shared_ptr when begin runs, because begin calls
    // shared_from_this.
    std::shared_ptr<PairingExchanger> self(
        new PairingExchanger(std::move(connection), std::move(queues), std::move(ask), std::move(done)));
    self->begin();
}

void PairingExchanger::begin() {
    // The exchange keeps itself alive through its timer until it ends. Its connection's handler
    // holds it weakly: the connection it holds must not hold it back, or an exchange whose queue
    // went first (its timer dropped unrun) would keep itself and its connection for good.
    auto self = shared_from_this();
    std::weak_ptr<PairingExchanger> handled = self;
    connection_->setStateHandler([handled](net::ConnectionState state, const std::optional<NetworkError>& error) {
        const auto self = handled.lock();
        if (!self || state != net::ConnectionState::failed) return;
        // Set before end, which reads the flag to build the answer.
        if (refusedCertificate(error)) self->tlsRefused_ = true;
        self->end({});
    });
    timer_ = queues_.network.after(limit, [self] {
        // The timer has fired, so its id is dropped first and end has nothing to cancel.
        self->timer_.reset();
        self->end({});
    });
    if (!ask_.key) return send(std::nullopt);
    std::weak_ptr<PairingExchanger> weak = self;
    // The job copies the key function and fingerprint and holds the exchange weakly, so slow
    // derivation neither reads its members nor keeps it alive. The network scheduler is held by
    // reference and must outlive the job.
    queues_.worker.post([weak, key = ask_.key, fingerprint = ask_.macFingerprint, &network = queues_.network] {
        if (!weak.lock()) return;
        auto derived = key(fingerprint);
        network.post([weak, derived = std::move(derived)]() mutable {
            const auto alive = weak.lock();
            // The timer or a failed connection may have ended the exchange while the key was being
            // derived.
            if (!alive || alive->finished_) return;
            if (!derived) return alive->end({});
            alive->send(std::move(derived));
        });
    });
}

void PairingExchanger::send(std::optional<Bytes> key) {
    if (finished_) return;
    // Kept because the answer returns it, so the caller can check the Mac's proof with the same
    // key.
    key_ = std::move(key);
    const auto request = PairingExchange::request(ask_.method, key_, ask_.deviceFingerprint, ask_.macFingerprint,
                                                  ask_.deviceName, ask_.model, ask_.cable);
    const StreamMessage message{StreamMessageKind::pairRequest, queues_.wallClock ? queues_.wallClock() : 0, false,
                                Wire::encode(request)};
    connection_->send(message.serialized());
    auto self = shared_from_this();
    // Minimum and maximum are equal, so a full header arrives in one piece or the read has failed.
    // The callback holds the exchange strongly until then.
    connection_->receive(StreamMessage::headerLength, StreamMessage::headerLength,
                         [self](Bytes data, bool, const std::optional<NetworkError>& error) {
                             const bool refused = refusedCertificate(error);
                             self->queues_.network.post([self, refused, data = std::move(data)] {
                                 if (refused) self->tlsRefused_ = true;
                                 self->header(data);
                             });
                         });
}

void PairingExchanger::header(const Bytes& data) {
    if (finished_) return;
    const auto parsed = StreamMessage::parseHeader(data);
    // A failed or short read is caught here by its size, so the read error itself needs no
    // separate branch.
    if (data.size() != StreamMessage::headerLength || !parsed || !StreamMessage::isAcceptablePairingReply(*parsed)) {
        return end({});
    }
    // The length comes from the Mac's header and is used as a read size only after the check above
    // accepted that header.
    const auto length = static_cast<std::size_t>(parsed->payloadLength);
    auto self = shared_from_this();
    connection_->receive(length, length, [self, head = *parsed](Bytes payload, bool, const std::optional<NetworkError>& error) {
        const bool refused = refusedCertificate(error);
        self->queues_.network.post([self, head, refused, payload = std::move(payload)] {
            if (self->finished_) return;
            if (refused) self->tlsRefused_ = true;
            auto result = PairingExchange::readResult(head, payload);
            if (!result) return self->end({});
            self->end({std::move(result), self->key_, false});
        });
    });
}

void PairingExchanger::end(PairingAnswer answer) {
    if (finished_) return;
    finished_ = true;
    if (timer_) queues_.network.cancel(*timer_);
    timer_.reset();
    // A refusal is reported only when no result was read; a decoded answer outweighs it. The key
    // likewise goes out only with a result.
    answer.tlsRefused = tlsRefused_ && !answer.result;
    if (!answer.result) answer.key.reset();
    auto connection = std::move(connection_);
    // The handler is cleared before cancel, so closing the connection can't call back into this
    // exchange.
    connection->setStateHandler({});
    connection->cancel();
    // Moved to a local and called last, so the callback's captures are released afterwards and
    // nothing here runs after it.
    auto done = std::move(done_);
    done(std::move(answer));
}

} // namespace tovi
