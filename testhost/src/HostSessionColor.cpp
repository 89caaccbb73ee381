// The session's full-colour mode: while a client has it on, every picture leaves as a ProRes
// 4444 colour frame instead of HEVC; a scenario's colour state 2 (the Mac cannot send full
// colour) ends it, and the HEVC stream comes back with its parameter sets.
#include "testhost/HostSession.h"

namespace tovi::testhost {

void HostSession::requestFullColor(bool on) {
    const auto who = "connection " + std::to_string(peer_.connection) + ": ";
    if (!on) {
        leaveFullColor();
        send(StreamMessageKind::toviColorState, Bytes{0});
        return;
    }
    std::string error;
    if (!context_.options.refuseVideoModes && !color_) color_ = HostColorStream::open(error);
    if (!color_) {
        context_.print(who + "refusing full colour" + (error.empty() ? "" : ": " + error));
        send(StreamMessageKind::toviColorState, Bytes{2});
        return;
    }
    context_.print(who + "full colour on");
    send(StreamMessageKind::toviColorState, Bytes{1});
}

void HostSession::leaveFullColor() {
    if (!color_) return;
    color_.reset();
    context_.print("connection " + std::to_string(peer_.connection) + ": full colour off");
    // The client's decoder went over to ProRes: the HEVC stream starts again at a key frame.
    if (watching_) watching_->requestKeyframe();
}

void HostSession::colorStateSent(ByteView payload) {
    if (payload.size() == 1 && payload[0] != 1) leaveFullColor();
}

bool HostSession::sendColorPicture(const StreamPicture& picture) {
    if (!color_ || !watching_) return false;
    const auto& settings = watching_->key().settings;
    if (auto frame = color_->next(settings.width, settings.height, picture.capturedAt, watching_->key().tint)) {
        StreamMessage message{StreamMessageKind::toviColorFrame, picture.capturedAt, true, std::move(*frame)};
        auto bytes = message.serialized();
        if (!bytes.empty() && link_) link_->write(std::move(bytes));
    }
    return true;
}

} // namespace tovi::testhost
