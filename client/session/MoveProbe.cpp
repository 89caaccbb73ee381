/*
 * Feeds each message from the reader into one shared probe state, which keeps it and then decides
 * whether it ends the stage. The reader's callbacks own that state, while the connection is held
 * only weakly, so probing alone does not keep a connection alive. The done flag is set before a
 * decision or a failure is reported; it stops the reading and turns later messages and ends into
 * no-ops.
 */
#include "session/MoveProbe.h"

#include "tovi/core/Log.h"
#include "tovi/session/KindRecords.h"
#include "tovi/session/MessageReader.h"

namespace tovi {

using K = StreamMessageKind;

namespace {

struct Probe {
    std::weak_ptr<SessionConnection> connection;
    MoveProbe::KeptMessages kept;
    bool untilMacInfo = false;
    bool done = false;
    MoveProbe::Callbacks callbacks;

    // Sets done before cancelling, so an end that the cancellation brings about finds it set and
    // gaveUp runs at most once.
    void giveUp() {
        if (done) return;
        done = true;
        if (auto c = connection.lock()) c->cancel();
        if (callbacks.gaveUp) callbacks.gaveUp();
    }

    void message(const StreamHeader& header, Bytes payload) {
        if (done) return;
        const auto kind = header.kind;
        // Kept before the kind is looked at, so the list handed over also holds the message that
        // decided, as well as goodbyes and the kinds passed over.
        kept.push_back({header, payload});
        if (kind == K::goodbye) {
            // A notice that does not decode still counts as a goodbye and is reported with default
            // values.
            auto notice = KindRecords::fromHost<K::goodbye>(payload).value_or(Goodbye{});
            if (callbacks.saidGoodbye) callbacks.saidGoodbye(std::move(notice));
            return;
        }
        if (untilMacInfo) {
            if (kind != K::macInfo) return;
            done = true;
            callbacks.described(std::move(kept), KindRecords::fromHost<K::macInfo>(payload));
            return;
        }
        if (kind != K::windowList) return;
        auto list = KindRecords::fromHost<K::windowList>(payload);
        if (!list) return giveUp();
        done = true;
        callbacks.listed(std::move(kept), list->launchID);
    }
};

} // namespace

void MoveProbe::start(const ConnectionRef& connection, KeptMessages kept, bool untilMacInfo, Callbacks callbacks) {
    auto probe = std::make_shared<Probe>();
    probe->connection = connection;
    probe->kept = std::move(kept);
    probe->untilMacInfo = untilMacInfo;
    probe->callbacks = std::move(callbacks);

    MessageReader::Callbacks reading;
    // Reading stops as soon as a decision is handed over: the next bytes stay on the connection.
    reading.stillReads = [probe] { return !probe->done && !probe->connection.expired(); };
    reading.onMessage = [probe](const StreamHeader& header, Bytes payload) { probe->message(header, std::move(payload)); };
    reading.onEnd = [probe](const MessageReader::End& end) {
        if (const auto* tooBig = std::get_if<MessageReader::TooBig>(&end))
            Log::info(Log::Tag::session, "move to the network: closing, the host announced a " +
                                             std::to_string(tooBig->header.payloadLength) + "-byte message (kind " +
                                             std::to_string(rawValue(tooBig->header.kind)) + ")");
        probe->giveUp();
    };
    std::weak_ptr<SessionConnection> weak = connection;
    auto receive = [weak](std::size_t minimum, std::size_t maximum, MessageReader::ReceiveCompletion done) {
        if (auto c = weak.lock()) c->receive(minimum, maximum, std::move(done));
    };
    MessageReader::start(std::move(receive), std::move(reading));
}

} // namespace tovi
