#pragma once

// Clipboard sharing's view of the session a handle names: its sends, connection, view-only
// switch, Mac name and worst round trip (nothing is sent or read while the session is gone); and
// the this-device section's: the Mac's gesture level, its name, three-finger gestures.

#include <memory>

#include "clipboard/ClipboardSharing.h"
#include "clipboard/ThisDeviceModel.h"

namespace tovi {

struct ClientHandle;
class StreamClient;

ClipboardSharing::Port clipboardPort(std::shared_ptr<ClientHandle> handle);
// The section's view of `client`, which outlives the model.
ThisDeviceModel::Port thisDevicePort(StreamClient& client);

} // namespace tovi
