/*
 * Fills a buffer from OpenSSL's private generator, refusing sizes beyond the int its call takes.
 */
#include "tovi/core/SecureRandom.h"

#include <climits>

#include <openssl/rand.h>

namespace tovi {

bool secureRandom(std::span<std::uint8_t> out) {
    if (out.empty()) return true;
    if (out.size() > INT_MAX) return false;
    return RAND_priv_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

} // namespace tovi
