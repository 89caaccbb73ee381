#pragma once

// The host's side of one pairing connection ("orrel-pair/1"): reads the device's one
// `pairRequest`, answers with one `pairResult`, remembers the device when it paired, and closes.
// Runs on the context's queue; the answer itself is worked out on the context's pairing queue.

#include <memory>

#include "testhost/HostContext.h"
#include "testhost/HostState.h"
#include "tovi/host/pairing/HostPairing.h"
#include "tovi/session/ByteLink.h"
#include "tovi/session/MessageReader.h"

namespace tovi::testhost {

class PairingSession final : public Conversation, public std::enable_shared_from_this<PairingSession> {
public:
    PairingSession(const HostContext& context, std::shared_ptr<HostPairing> pairing, HostState& state, std::shared_ptr<ByteLink> link,
                   PeerInfo peer);

    void start() override {}
    void received(ByteView bytes) override;
    void closed() override { link_.reset(); }
    void stopping() override;

private:
    void handle(const MessageReader::Message& message);
    void answered(const PairRequest& request, const HostPairing::Outcome& outcome);

    const HostContext& context_;
    std::shared_ptr<HostPairing> pairing_;
    HostState& state_;
    std::shared_ptr<ByteLink> link_;
    PeerInfo peer_;
    MessageReader reader_{MessageReader::Limit::of(StreamMessage::maxPairingPayload)};
    bool answered_ = false;
};

} // namespace tovi::testhost
