/*
 * Serves a connection that wants to pair: bytes become messages, the first readable pairing
 * request is answered, and the link is then finished. The answer is worked out on the pairing
 * queue, or directly when there is none, and returns to answered() through the session queue, so
 * the slow work does not touch the session's members. An empty link_ means the session is over,
 * and late bytes or answers are then ignored.
 */
#include "testhost/PairingSession.h"

#include "testhost/PairingScript.h"

#include "tovi/host/pairing/PairingCodeHost.h"
#include "tovi/pairing/PairingCode.h"
#include "tovi/session/SafeText.h"

namespace tovi::testhost {

PairingSession::PairingSession(const HostContext& context, std::shared_ptr<HostPairing> pairing, HostState& state,
                               std::shared_ptr<ByteLink> link, PeerInfo peer)
    : context_(context), pairing_(std::move(pairing)), state_(state), link_(std::move(link)), peer_(std::move(peer)) {}

void PairingSession::received(ByteView bytes) {
    if (!link_) return;
    const bool ok = reader_.feed(bytes, [this](const MessageReader::Message& message) { handle(message); });
    // handle() may have reset link_ during the feed, so it is checked again before the drop.
    if (!ok && link_) {
        context_.print("connection " + std::to_string(peer_.connection) + ": pairing message too large");
        link_->drop();
        link_.reset();
    }
}

void PairingSession::stopping() {
    if (link_) link_->finish();
    link_.reset();
}

void PairingSession::handle(const MessageReader::Message& message) {
    // Recorded before any test, so messages that are then ignored show up as well.
    if (context_.record) {
        context_.record->write(peer_.connection, message.kindByte, message.header, message.payload,
                               context_.wallClock());
    }
    // answered_ is set before the work starts, so a second request that arrives meanwhile gets no
    // answer and uses up no scripted word.
    if (answered_ || !link_ || message.header.kind != StreamMessageKind::pairRequest) return;
    const auto who = "connection " + std::to_string(peer_.connection);
    const auto request = Wire::decode<PairRequest>(message.payload);
    // Pairing stores the device under its fingerprint, so a peer without one is turned away like
    // an unreadable request.
    if (!request || !peer_.fingerprint) {
        context_.print(who + ": unreadable pairing request");
        link_->finish();
        link_.reset();
        return;
    }
    answered_ = true;
    // Off the session queue: a code's key derivation takes most of a second.
    std::weak_ptr<PairingSession> weak = weak_from_this();
    // The work owns copies of all it needs and holds the session only weakly. The session may end
    // first, and the outcome is then dropped.
    auto work = [pairing = pairing_, script = PairingScript::of(pairing_, context_.options.pairAnswers),
                 request = *request, fingerprint = *peer_.fingerprint, queue = context_.queue, weak]() {
        auto outcome = script->answer(*pairing, request, fingerprint);
        queue->post([weak, request, outcome = std::move(outcome)] {
            if (const auto self = weak.lock()) self->answered(request, outcome);
        });
    };
    if (context_.pairingQueue) {
        context_.pairingQueue->post(std::move(work));
    } else {
        work();
    }
}

void PairingSession::answered(const PairRequest& request, const HostPairing::Outcome& outcome) {
    if (!link_) return;
    const auto who = "connection " + std::to_string(peer_.connection);
    if (outcome.accepted) {
        // The fingerprint is present, since handle() lets no request through without one. A failed
        // write changes only the printed line; the device is still told that it is paired.
        const bool stored = state_.remember({*peer_.fingerprint, request.name, request.model, context_.wallClock()});
        context_.print(who + ": paired with " + SafeText::label(request.name, SafeText::labelLimit) + " by " +
                       SafeText::label(request.method, 16) +
                       (stored ? "" : " (the paired-device file could not be written)"));
    } else {
        // Prints the reason if there is one, else the message, else nothing.
        context_.print(who + ": pairing by " + SafeText::label(request.method, 16) +
                       " refused: " + outcome.result.reason.value_or(outcome.result.message.value_or("")));
        // After a refused ask, the code is printed so that whoever runs the host can pair with it
        // instead.
        if (request.method == PairRequest::ask) {
            context_.print("pairing code: " + PairingCode::grouped(pairing_->code()));
        }
    }
    const StreamMessage answer{StreamMessageKind::pairResult, context_.wallClock(), false,
                               Wire::encode(outcome.result)};
    link_->write(answer.serialized());
    // finish() rather than drop(), so the answer just written can still go out before the
    // connection closes.
    link_->finish();
}

} // namespace tovi::testhost
