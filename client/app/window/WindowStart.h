#pragma once

// The start of a window's session object each time its content comes on screen: the discovery
// steps run once per client, guarded by the client's own `browsing` flag, which is set first;
// the launch check of the saved Macs runs on every appearance.

namespace tovi {

class WindowStartSteps {
public:
    virtual ~WindowStartSteps() = default;
    virtual bool browsing() const = 0;
    virtual void setBrowsing() = 0;
    virtual void markSearchStart() = 0; // searchingSince = the uptime now
    virtual void startPathMonitor() = 0;
    virtual void makeNetworkBrowser() = 0;
    virtual void recomputeMacs() = 0;
    virtual void updateDiscovery() = 0;
    virtual void reconnectIfListed() = 0;
    virtual void moveToNetworkIfListed() = 0;
    virtual void followBestPath() = 0;
    virtual void moveHomeIfListed() = 0;
    virtual void startRemote() = 0;
};

namespace WindowStart {
void appear(WindowStartSteps& steps);
}

} // namespace tovi
