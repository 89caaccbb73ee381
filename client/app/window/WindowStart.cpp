/*
 * Drives a WindowStartSteps object through its setup in a fixed order, with the flag set first so
 * that a nested appear() goes straight to startRemote().
 */
#include "WindowStart.h"

namespace tovi::WindowStart {

void appear(WindowStartSteps& steps) {
    if (!steps.browsing()) {
        steps.setBrowsing();
        steps.markSearchStart();
        steps.startPathMonitor();
        steps.makeNetworkBrowser();
        steps.recomputeMacs();
        steps.updateDiscovery();
        steps.reconnectIfListed();
        steps.moveToNetworkIfListed();
        steps.followBestPath();
        steps.moveHomeIfListed();
    }
    steps.startRemote();
}

} // namespace tovi::WindowStart
