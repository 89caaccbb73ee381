// Direct access to the test's private keyring, to set up and inspect what the plug-in finds there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovi::testing {

// The secrets of every item under the device key's service and account, oldest first.
std::vector<std::vector<std::uint8_t>> deviceKeyItems();

// Adds an item under the device key's service and account, as another program might (its own schema).
void addDeviceKeyItem(const std::vector<std::uint8_t>& secret, const char* schema = "app.velnor.tovi.test.other");

// Locks every keyring of the service.
void lockKeyrings();

// Deletes every item under the device key's service and account.
void removeDeviceKeyItems();

}  // namespace tovi::testing
