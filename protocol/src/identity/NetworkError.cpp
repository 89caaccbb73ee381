/*
 * Renders a network error as its domain and code, adding the system's message text for POSIX
 * errors.
 */
#include "tovi/identity/NetworkError.h"

#include <cstring>

namespace tovi {

std::string NetworkError::description() const {
    switch (domain) {
    case Domain::posix: return "POSIX " + std::to_string(code) + ": " + std::strerror(code);
    case Domain::dns: return "DNS " + std::to_string(code);
    case Domain::tls: return "TLS " + std::to_string(code);
    }
    return {};
}

} // namespace tovi
