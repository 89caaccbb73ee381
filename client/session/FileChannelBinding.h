#pragma once

// Binds the session's file channel to the connection it came ready on. A `ready` from another
// connection (after a move or a reconnect) replaces the channel, ending the old call and
// transfer first; packets of any connection but the bound one never reach the channel. At
// home, only a saved Mac's session carries files. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "session/SessionPort.h"
#include "tovi/files/ToviFileChannel.h"

namespace tovi {

class FileChannelBinding : public std::enable_shared_from_this<FileChannelBinding> {
public:
    static constexpr std::string_view switchedNote = "連線已切換";
    static constexpr std::string_view endedNote = "連線已結束";

    struct Context {
        std::function<std::string()> peerName = [] { return std::string("Mac"); };
        // The session was dialled for files only.
        std::function<bool()> filesOnly = [] { return false; };
        // A files-only session is complete once its channel is ready.
        std::function<void()> filesOnlyReady = [] {};
        // Set on every new channel (the call factory, scoped access).
        std::function<void(ToviFileChannel&)> prepare = [](ToviFileChannel&) {};
    };

    FileChannelBinding(SessionPort port, Context context) : port_(std::move(port)), context_(std::move(context)) {}

    const std::shared_ptr<ToviFileChannel>& channel() const { return channel_; }

    // A packet of the link's current connection.
    void receive(const ToviFileChannelPacket& packet);
    // The same with a chunk's bytes still undecoded: the bound channel decodes them.
    void receive(const ToviFileChannelPacket::Incoming& incoming);
    void tornDown();

    std::function<void()> changed = [] {};

private:
    bool boundToCurrent() const;
    void endChannel(const std::string& note);

    SessionPort port_;
    Context context_;
    std::shared_ptr<ToviFileChannel> channel_;
    std::weak_ptr<SessionConnection> bound_;
};

} // namespace tovi
