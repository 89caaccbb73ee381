// Bytes as the device-key file given with --device-key: the file store and the identity over it.
// A key is read only from exactly the 97 bytes of a P-256 pair, and exports back to them; any other
// content is an error that neither makes a new key nor touches the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "connect/DeviceIdentity.h"
#include "connect/KeyStore.h"
#include "tovi/identity/RemoteKey.h"
#include "testing/ScratchFolder.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

const std::filesystem::path& keyFile() {
    static const tovi::testing::ScratchFolder scratch("tovi-fuzz-key");
    static const std::filesystem::path file = scratch.path / "device.key";
    return file;
}

tovi::Bytes contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return tovi::Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovi;
    const auto& file = keyFile();
    const Bytes written(data, data + size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto store = std::make_shared<FileKeyStore>(file);
    check(store->call(KeyStore::Mode::probe, nullptr) == ToviKeyStatusSuccess);
    KeyHandle key;
    const auto status = store->call(KeyStore::Mode::load, &key);
    if (status == ToviKeyStatusSuccess) {
        check(key && size == RemoteKey::exportedLength);
        check(RemoteKey::exportPrivate(key) == written);
    } else {
        check(status == ToviKeyStatusDecode && !key);
    }

    DeviceIdentity identity(store);
    const auto existing = identity.existing();
    check(existing.has_value() == (status == ToviKeyStatusSuccess));
    const auto loaded = identity.loadOrCreate();
    check(std::holds_alternative<RemoteIdentity>(loaded) == existing.has_value());
    if (existing) check(std::get<RemoteIdentity>(loaded).fingerprint() == existing->fingerprint());
    check(contents(file) == written); // never replaced, also not by loadOrCreate
    std::filesystem::remove(file);
    return 0;
}
