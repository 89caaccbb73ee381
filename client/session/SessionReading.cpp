#include "session/SessionReading.h"


#include "session/SessionCore.h"
#include "session/StreamClient.h"
#include "tovi/core/Log.h"
#include "tovi/session/MessageReader.h"

namespace tovi {

using K = StreamMessageKind;

void SessionReading::start(const std::shared_ptr<SessionCore>& core, const ConnectionRef& connection, bool filesOnly) {
    core->video.sessionStarts();
    std::weak_ptr<SessionCore> weak = core;
    std::weak_ptr<SessionConnection> weakConnection = connection;
    MessageReader::Callbacks callbacks;
    // The session reads its connection to the end; no other reader takes it over.
    callbacks.readAhead = true;
    callbacks.stillReads = [weak, weakConnection] {
        auto alive = weak.lock();
        auto reading = weakConnection.lock();
        return alive && reading && alive->link.reads(reading);
    };
    callbacks.onMessage = [weak, weakConnection, filesOnly](const StreamHeader& header, Bytes payload) {
        auto alive = weak.lock();
        auto from = weakConnection.lock();
        if (!alive || !from) return;
        // A files-only session is pinged too, so the host's pongs are expected there.
        if (filesOnly && header.kind != K::goodbye && header.kind != K::toviFile && header.kind != K::pong) {
            from->cancel();
            return;
        }
        deliver(*alive, header, std::move(payload), from);
    };
    callbacks.onEnd = [weak, weakConnection](const MessageReader::End& end) {
        auto from = weakConnection.lock();
        if (!from) return;
        std::optional<NetworkError> error;
        std::optional<SessionEnd> reason;
        if (const auto* tooBig = std::get_if<MessageReader::TooBig>(&end)) {
            Log::info(Log::Tag::session, "closing: the host announced a " + std::to_string(tooBig->header.payloadLength) +
                                             "-byte message (kind " + std::to_string(rawValue(tooBig->header.kind)) + ")");
            reason = SessionEnd::notOrrel;
        } else {
            error = std::get<MessageReader::Closed>(end).error;
            if (error) Log::info(Log::Tag::session, "read error: " + error->description());
        }
        SessionCore::onMain(weak, [from, error, reason](StreamClient& client) {
            client.connectionLost(from, error, reason);
        });
        if (reason) from->cancel();
    };
    auto receive = [weak, weakConnection](std::size_t minimum, std::size_t maximum, MessageReader::ReceiveCompletion done) {
        auto reading = weakConnection.lock();
        if (!reading) return;
        // Every byte that arrives counts as life.
        reading->receive(minimum, maximum,
                         [weak, weakConnection, done = std::move(done)](Bytes data, bool complete,
                                                                        const std::optional<NetworkError>& error) {
                             auto alive = weak.lock();
                             if (alive && !data.empty()) alive->live->received(*alive, weakConnection.lock());
                             done(std::move(data), complete, error);
                         });
    };
    MessageReader::start(std::move(receive), std::move(callbacks));
}

void SessionReading::deliver(SessionCore& core, const StreamHeader& header, Bytes payload, const ConnectionRef& from) {
    const auto current = core.link.current();
    if (from == current) {
        if (header.kind == K::toviColorReceipt) {
            // Echoed at once on this connection, past any fence: the host measures with it.
            if (payload.size() == 8)
                from->send(StreamMessage{K::toviColorReceipt, header.timestamp, false, std::move(payload)}.serialized());
            return;
        }
        core.dispatcher->handle(header, std::move(payload));
        return;
    }
    // An old connection behind a fence only answers the fence: everything else it carries
    // (pictures, state, side channels) belongs to a connection the session has left, and the
    // dispatcher would take it for the current one's. The file channel rebinds on the new
    // connection's `ready`, ending a transfer of the old one with its own note.
    if (header.kind != K::pong) return;
    if (auto released = core.link.fenceReturned(payload, from)) closeSoon(core, std::move(released->close));
}

void SessionReading::closeSoon(SessionCore& core, std::vector<ConnectionRef> connections) {
    auto network = core.env.network;
    for (auto& old : connections) network->after(Seconds(0.5), [old] { old->cancel(); });
}

} // namespace tovi
