// A later start's bytes into the running instance's message reader: what it takes are links and
// shortcut files only, never more than the limit, and they read back the same from its own message.
#include <cstdint>

#include "app/InstanceMessage.h"
#include "connect/store/OpenedURL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const auto urls = InstanceMessage::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!urls) return 0;
    if (urls->size() > InstanceMessage::urlLimit) __builtin_trap();
    for (const auto& url : *urls)
        if (OpenedURL::kind(url) == OpenedURL::Kind::other) __builtin_trap();
    const auto again = InstanceMessage::parse(InstanceMessage::encode(*urls));
    if (!again || *again != *urls) __builtin_trap();
    return 0;
}
