/*
 * Builds the connection parameters of a home session from the device identity and the trust placed
 * in a Mac. The trust is reduced to an optional fingerprint, which is wrapped in a check that the
 * handshake calls later, and the transport options are set last. Failures come back as text in the
 * variant's string alternative.
 */
#include "connect/SessionTLS.h"

#include <algorithm>

namespace tovi::SessionTLS {

std::optional<Bytes> pinOf(const DiscoveryPolicy::HomeTrust& trust) {
    if (const auto* saved = std::get_if<DiscoveryPolicy::HomeTrust::Saved>(&trust.value)) return saved->pin;
    // Trust that is not Saved must be Open, as std::get throws for another alternative.
    return std::get<DiscoveryPolicy::HomeTrust::Open>(trust.value).seen;
}

RemoteTLS::Verify pinCheck(std::optional<Bytes> pin, std::vector<Bytes> alsoAccept,
                           std::function<void()> onPinRefused) {
    // The lambda owns its values because it runs after this function has returned.
    return [pin = std::move(pin), alsoAccept = std::move(alsoAccept),
            onPinRefused = std::move(onPinRefused)](const std::optional<Bytes>& fingerprint) {
        // Without a pin, a missing fingerprint is refused without running `onPinRefused`.
        if (!pin) return fingerprint.has_value();
        if (fingerprint && (*fingerprint == *pin ||
                            std::find(alsoAccept.begin(), alsoAccept.end(), *fingerprint) != alsoAccept.end()))
            return true;
        // Also reached when a pin is set but no fingerprint was shown. Calling an empty
        // std::function would throw, hence the test.
        if (onPinRefused) onPinRefused();
        return false;
    };
}

std::variant<ConnectionParameters, std::string> sessionParameters(DeviceIdentity& identity,
                                                                  const DiscoveryPolicy::HomeTrust& trust,
                                                                  bool peerToPeer,
                                                                  std::function<void()> onPinRefused,
                                                                  std::string_view alpn) {
    auto made = identity.loadOrCreate();
    if (auto* error = std::get_if<DeviceIdentity::IdentityError>(&made))
        return "This computer couldn\u2019t make its key (" + error->description + ").";
    const auto& device = std::get<RemoteIdentity>(made);
    auto tls = RemoteTLS::options(device.tls(), RemoteTLS::Role::client(alpn),
                                  pinCheck(pinOf(trust), {}, std::move(onPinRefused)));
    if (!tls) return std::string("This computer couldn\u2019t make its key (the TLS library refused it).");
    auto parameters = RemoteTLS::parameters(std::move(*tls), true);
    parameters.tcp.noDelay = true;
    parameters.serviceClass = ServiceClass::interactiveVideo;
    parameters.peerToPeer = peerToPeer;
    return parameters;
}

} // namespace tovi::SessionTLS
