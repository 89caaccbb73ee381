/*
 * Keeps the text and its closing NUL in one buffer that is zeroed before it is given up.
 */
#include "tovi/SecretText.h"

#include <cstring>

namespace tovi {

SecretText::SecretText(std::string_view text) {
    // Room for the NUL is taken first, so push_back() cannot move the bytes and leave an unwiped
    // copy behind.
    bytes_.reserve(text.size() + 1);
    bytes_.assign(text.begin(), text.end());
    bytes_.push_back('\0');
}

SecretText::~SecretText() { wipe(); }

SecretText::SecretText(SecretText&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

void SecretText::wipe() {
    if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
    bytes_.clear();
}

} // namespace tovi
