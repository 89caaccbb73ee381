/*
 * Turns a classified dial failure into the sentence shown to the user. dialFailure picks the
 * wording by failure and fills in the Mac, the device and the candidate's address, while vpnLabel
 * supplies a VPN name where one can be told. The candidate is optional, so each sentence that
 * mentions an address has a wording without one.
 */
#include "RemoteCopy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace tovi::RemoteCopy {
namespace {

std::optional<std::string> label(const std::string& host, const std::string& kind, const std::string& via) {
    if (kind != MacAddress::vpn && !RemoteDialPolicy::isVPNAddress(host)) return std::nullopt;
    static constexpr std::array<std::string_view, 4> excluded{"Router", "Address name", "IPv6", "This Mac"};
    if (!via.empty() && !via.starts_with("VPN (") && std::find(excluded.begin(), excluded.end(), via) == excluded.end()) {
        return via;
    }
    if (RemoteDialPolicy::isVPNAddress(host)) return "Tailscale";
    return std::nullopt;
}

} // namespace

std::optional<std::string> vpnLabel(const RemoteDialPolicy::Candidate& candidate) {
    return label(candidate.host, candidate.kind, candidate.via);
}

std::optional<std::string> vpnLabel(const MacAddress& address) { return label(address.host, address.kind, address.via); }

std::string dialFailure(RemoteDialPolicy::Failure failure, const std::string& mac,
                        const std::optional<RemoteDialPolicy::Candidate>& candidate,
                        const std::optional<std::string>& vpnName, const std::string& device) {
    using F = RemoteDialPolicy::Failure;
    const std::string display = candidate ? candidate->display() : "its address";
    switch (failure) {
    case F::wrongMac:
        return "This isn’t the " + mac + " this " + device +
               " paired with. If Velnor Tovi was set up again on it, forget it here and pair again.";
    case F::revoked: return mac + " no longer accepts this " + device + ". Pair it again from Velnor Tovi’s Settings on the Mac.";
    case F::remoteOff: return mac + " turned off Remote Access.";
    case F::busy: return mac + " is already serving 8 devices.";
    case F::refused:
        return mac + " answered, but Velnor Tovi isn’t accepting remote connections there. Check that Velnor Tovi is "
                     "open and Remote Access is on. If you changed its port, connect at home once.";
    case F::vpnOff: {
        const auto named = candidate ? vpnLabel(*candidate) : std::nullopt;
        // An address with no tellable VPN name still needs a subject for the sentence.
        return (named ? *named : std::string("Your VPN")) + " looks off on this " + device + ". Turn it on, then tap " +
               mac + ".";
    }
    case F::nameNotFound: {
        const std::string host = candidate ? candidate->host : "its name";
        std::string lowered = host;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Compared in lower case, and with the trailing dot of a fully qualified name allowed. The
        // message itself keeps the host as it was given.
        const bool tailnet = candidate && (lowered.ends_with(".ts.net") || lowered.ends_with(".ts.net."));
        return "This " + device + " can’t look up " + host + (tailnet ? ". Is Tailscale on?" : ".");
    }
    case F::localNetwork: return "To reach " + display + ", allow Local Network for Velnor Tovi in Settings.";
    case F::notOrrel:
        return "Something answered at " + display + ", but it isn’t Velnor Tovi. Your home’s internet address may have changed.";
    case F::noAnswer:
        // Only a literal internet address gets the advice about a changed address; a name falls
        // through to the sleep wording. The colon test covers IPv6.
        if (candidate && candidate->kind == MacAddress::internet &&
            (RemoteDialPolicy::IPv4::parse(candidate->host) || candidate->host.find(':') != std::string::npos)) {
            return mac + " didn’t answer at " + display +
                   ". If your home’s internet address changed, connect at home once to update it, or add an address "
                   "name on the Mac.";
        }
        if (vpnName) return mac + " didn’t answer. It may be asleep, or " + *vpnName + " may be off on the Mac.";
        return mac + " didn’t answer. It may be asleep.";
    }
    // Reached only by a value outside the enumerators above; it keeps the function returning a
    // string.
    return mac + " didn’t answer. It may be asleep.";
}

} // namespace tovi::RemoteCopy
