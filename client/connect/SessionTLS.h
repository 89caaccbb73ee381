#pragma once

// The TLS parameters of a home session: TLS 1.3 with the device identity, the session protocol
// "orrel/1" (or "velnor-files/1" for files only) and the pin check, TCP without delay, the interactive-video class.

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "connect/DeviceIdentity.h"
#include "connect/DiscoveryPolicy.h"
#include "tovi/identity/RemoteTLS.h"

namespace tovi::SessionTLS {

// The check inside the handshake: no pin accepts any Mac that shows a key; with a pin the key
// must equal it (or one of `alsoAccept`), else `onPinRefused` runs and the Mac is refused. It
// runs on the connection layer's network thread: `onPinRefused` must only post elsewhere.
RemoteTLS::Verify pinCheck(std::optional<Bytes> pin, std::vector<Bytes> alsoAccept,
                           std::function<void()> onPinRefused);

// The fingerprint the handshake must show: the saved pin, or the key an open door showed before;
// none accepts any Mac that shows a key.
std::optional<Bytes> pinOf(const DiscoveryPolicy::HomeTrust& trust);

// Parameters for `trust`, or the text of why the device identity could not be made. `alpn` is the
// session protocol, or the file-channel protocol of a session dialled for files only.
std::variant<ConnectionParameters, std::string> sessionParameters(DeviceIdentity& identity,
                                                                  const DiscoveryPolicy::HomeTrust& trust,
                                                                  bool peerToPeer,
                                                                  std::function<void()> onPinRefused,
                                                                  std::string_view alpn = RemoteTLS::sessionALPN);

} // namespace tovi::SessionTLS
