#pragma once

// The bytes of a secret (a typed password), wiped when they are replaced or go. It moves but
// never copies, so no stray copy outlives the one check that needs it.

#include <string_view>
#include <vector>

namespace tovi {

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text);
    ~SecretText();
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // NUL-terminated; "" when empty.
    const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }
    std::size_t size() const { return bytes_.empty() ? 0 : bytes_.size() - 1; }
    void wipe();

private:
    std::vector<char> bytes_;
};

} // namespace tovi
