#pragma once

// Access to a location the user chose, held for as long as an operation works with it. Sandboxed
// platforms grant it per location; on Linux every location is reachable and access is always
// granted, so callers keep their begin/end pairing as designed.

#include <filesystem>
#include <memory>

namespace tovi {

class SecurityScopedAccess {
public:
    virtual ~SecurityScopedAccess() = default;
    // True when access was granted; only then must `end` follow.
    virtual bool begin(const std::filesystem::path& location) = 0;
    virtual void end(const std::filesystem::path& location) = 0;

    // The platform's access: granted for every location, nothing to end.
    static std::shared_ptr<SecurityScopedAccess> system();
};

} // namespace tovi
