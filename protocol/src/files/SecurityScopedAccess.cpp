/*
 * Supplies one shared access object that grants any path and has nothing to undo, for callers that
 * bracket their file use.
 */
#include "tovi/files/SecurityScopedAccess.h"

namespace tovi {

namespace {

class OpenAccess final : public SecurityScopedAccess {
public:
    bool begin(const std::filesystem::path&) override { return true; }
    void end(const std::filesystem::path&) override {}
};

} // namespace

std::shared_ptr<SecurityScopedAccess> SecurityScopedAccess::system() {
    static const auto access = std::make_shared<OpenAccess>();
    return access;
}

} // namespace tovi
