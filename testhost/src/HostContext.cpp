/*
 * Gives the system clock as seconds since 1970, fractions included.
 */
#include "testhost/HostContext.h"

#include <chrono>

namespace tovi::testhost {

double systemWallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace tovi::testhost
