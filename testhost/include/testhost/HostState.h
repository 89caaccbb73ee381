#pragma once

// What the host keeps between runs, in its state folder: its P-256 key ("host-key", the 97-byte
// export), the recognition key it gives paired devices ("recognition-key", 32 bytes) and the
// devices it has paired with ("paired-devices.json"). Files are written owner-only. Without a
// folder the host makes a fresh temporary one and removes it when it stops.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tovi/core/Bytes.h"
#include "tovi/identity/RemoteIdentity.h"
#include "tovi/core/Wire.h"

namespace tovi::testhost {

struct PairedDevice {
    Bytes fingerprint; // the device's key fingerprint, 32 bytes
    std::string name;
    std::optional<std::string> model;
    double pairedAt = 0; // seconds since 1970

    static constexpr auto wireFields() {
        return std::tuple{Wire::field("fingerprint", &PairedDevice::fingerprint),
                          Wire::field("name", &PairedDevice::name), Wire::field("model", &PairedDevice::model),
                          Wire::field("pairedAt", &PairedDevice::pairedAt)};
    }
    bool wireValid() const { return fingerprint.size() == 32; }
    bool operator==(const PairedDevice&) const = default;
};

class HostState {
public:
    // Opens (or creates) the folder and loads or makes both keys; nothing, with the reason in
    // `error`, when the folder or a key cannot be read or written, or a stored key is unusable.
    static std::unique_ptr<HostState> open(const std::optional<std::string>& folder, std::string& error);
    ~HostState();
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    const std::string& folder() const { return folder_; }
    bool isTemporary() const { return temporary_; }
    const RemoteIdentity& identity() const { return *identity_; }
    const Bytes& recognitionKey() const { return recognitionKey_; }

    // Safe from any thread.
    bool isPaired(ByteView fingerprint) const;
    std::vector<PairedDevice> pairedDevices() const;
    // Adds the device, or renews it when its fingerprint is known; false when the file cannot be written.
    bool remember(const PairedDevice& device);

private:
    HostState() = default;
    bool save() const;

    std::string folder_;
    bool temporary_ = false;
    std::optional<RemoteIdentity> identity_;
    Bytes recognitionKey_;
    mutable std::mutex mutex_;
    std::vector<PairedDevice> paired_;
};

} // namespace tovi::testhost
