#pragma once

// The commands that steer the Mac beyond input: display previews, resolutions, virtual screens,
// host actions and annotation marks. Each checks its gates, sends one message and changes
// nothing the host's answer will report; a closed gate does nothing and shows nothing.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "session/HostState.h"
#include "session/SessionPort.h"

namespace tovi {

class SessionCommands {
public:
    SessionCommands(SessionPort port, HostState& host) : port_(std::move(port)), host_(host) {}

    void watchDisplays(bool on);
    void requestResolutions();
    void chooseResolution(std::int32_t id);
    void changeVirtualScreen(const ToviVirtualScreenChange& change);
    void sendHostAction(const std::string& action, std::optional<bool> enabled);
    void sendAnnotation(const ToviAnnotationPacket& packet);
    // The annotation canvas switches drawing on or off.
    void setAnnotating(bool on);

private:
    bool mayControl() const { return !port_.viewOnly() && port_.hostAllowsRemoteInput(); }

    SessionPort port_;
    HostState& host_;
};

} // namespace tovi
