#pragma once

// The host's side of one pairing connection ("orrel-pair/1"): reads the device's one
// `pairRequest`, answers with one `pairResult`, remembers the device when it paired, and closes.
// Runs on the context's queue.

#include <memory>

#include "testhost/HostContext.h"
#include "testhost/HostPairing.h"
#include "testhost/HostState.h"
#include "tovi/session/ByteLink.h"
#include "tovi/session/MessageReader.h"

namespace tovi::testhost {

class PairingSession final : public Conversation {
public:
    PairingSession(const HostContext& context, HostPairing& pairing, HostState& state, std::shared_ptr<ByteLink> link,
                   PeerInfo peer);

    void start() override {}
    void received(ByteView bytes) override;
    void closed() override { link_.reset(); }
    void stopping() override;

private:
    void handle(const MessageReader::Message& message);

    const HostContext& context_;
    HostPairing& pairing_;
    HostState& state_;
    std::shared_ptr<ByteLink> link_;
    PeerInfo peer_;
    MessageReader reader_{MessageReader::Limit::of(StreamMessage::maxPairingPayload)};
    bool answered_ = false;
};

} // namespace tovi::testhost
