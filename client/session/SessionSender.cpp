/*
 * Filters outgoing session messages by kind, stamps and frames those that arrive as bare payloads,
 * and hands them to the link. sendEncoded ends in send, and both send and sendMessage ask passes
 * first, so a refused message is dropped without telling the caller. sendHello skips the gates and
 * the link and writes to the connection it is given.
 */
#include "session/SessionSender.h"


#include "session/SessionLink.h"
#include "tovi/core/Log.h"
#include "tovi/session/Hello.h"

namespace tovi {

using K = StreamMessageKind;

bool SessionSender::passes(StreamMessageKind kind) const {
    if (gates_.filesOnly.load() && kind != K::toviFile) return false;
    if (!gates_.hostAllowsRemoteInput.load() && (kind == K::input || kind == K::gesture)) return false;
    // Wider than the gate above: besides input and gesture, viewOnly holds back window, launch,
    // menu, settings and clipboard messages.
    if (gates_.viewOnly.load()) {
        switch (kind) {
        case K::input:
        case K::windowCommand:
        case K::launchApp:
        case K::pressMenuItem:
        case K::gesture:
        case K::changeSettings:
        case K::clipboard: return false;
        default: break;
        }
    }
    return true;
}

void SessionSender::send(StreamMessageKind kind, Bytes payload) {
    if (!passes(kind)) return;
    link_.send(StreamMessage{kind, wallClock_(), false, std::move(payload)}.serialized());
}

void SessionSender::sendMessage(StreamMessageKind kind, Bytes message) {
    if (!passes(kind)) return;
    link_.send(std::move(message));
}

void SessionSender::sendHello(SessionConnection& connection) const {
    connection.send(StreamMessage{K::hello, wallClock_(), false, Hello::payload()}.serialized());
}

void SessionSender::sendEncoded(StreamMessageKind kind, Bytes encoded) {
    if (encoded.empty()) {
        Log::warning(Log::Tag::session, "send: could not encode a " + std::string(name(kind)) + " message; dropped");
        return;
    }
    send(kind, std::move(encoded));
}

} // namespace tovi
