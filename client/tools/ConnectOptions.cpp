/*
 * Turns the argument list into either a complete set of options or a usage text to print. One loop
 * reads the arguments in any order and stops at the first bad one; which options need or exclude
 * each other is checked after it, when all have been seen. A caller that gets `ConnectOptions` can
 * therefore rely on having either a pin with an address, or a pairing link, or a code with an
 * address.
 */
#include "tools/ConnectOptions.h"

#include <cmath>
#include <cstdlib>

#include "tovi/core/Base64URL.h"
#include "tovi/session/AddressParser.h"

namespace tovi {
namespace {

const char* usage = "usage: tovi-connect ADDRESS:PORT --pin FINGERPRINT [--device-key FILE] [--for SECONDS] [--no-window]\n"
                    "       tovi-connect ADDRESS:PORT --pair CODE [options]   or   tovi-connect --pair LINK [options]\n"
                    "Dials a Mac with the session object, prints every published change and, once a second,\n"
                    "the pictures decoded, shown and queued.\n"
                    "  --pin FINGERPRINT   the Mac's key fingerprint (Base64URL, as the host prints it)\n"
                    "  --pair CODE|LINK    pair first, by the 12-digit code the Mac shows (at ADDRESS:PORT) or by\n"
                    "                      its pairing link, then dial the newly paired Mac pinned\n"
                    "  --device-key FILE   this computer's key in a 97-byte file (made when missing) instead of the keyring\n"
                    "  --for SECONDS       quit after that long; exit 0 only when connected and a picture was decoded\n"
                    "  --no-window         decode the pictures without showing them\n";

ConnectUsage fail(const std::string& why) { return {why + "\n" + usage}; }

} // namespace

std::variant<ConnectOptions, ConnectUsage> parseConnectOptions(const std::vector<std::string>& arguments) {
    ConnectOptions options;
    bool haveAddress = false, havePin = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Steps `i` forward, so the loop does not read the value again as an argument of its own.
        // For "--for 5" the call at index 0 returns "5" and the loop goes on at index 2. The value
        // is taken as it stands, even if it starts with a dash; nothing is returned when the
        // option came last.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (argument == "--help") return ConnectUsage{usage};
        if (argument == "--no-window") {
            options.window = false;
        } else if (argument == "--pin") {
            auto text = value();
            auto pin = text ? Base64URL::decode(*text) : std::nullopt;
            // 32 bytes are 256 bits, and at 6 bits a character they take 43 characters without
            // padding. Text that does not decode and text of another length get the same message.
            if (!pin || pin->size() != 32) return fail("--pin needs the 43-character fingerprint");
            options.pin = std::move(*pin);
            havePin = true;
        } else if (argument == "--pair") {
            auto text = value();
            if (!text || text->empty()) return fail("--pair needs a code or a pairing link");
            options.pair = *text;
        } else if (argument == "--device-key") {
            auto file = value();
            if (!file || file->empty()) return fail("--device-key needs a file");
            options.deviceKey = *file;
        } else if (argument == "--for") {
            auto text = value();
            char* end = nullptr;
            const double seconds = text ? std::strtod(text->c_str(), &end) : NAN;
            // `end` shows how far the number reached: "abc" leaves it at the start and "5s" at the
            // "s", and both are refused. `strtod` also accepts "inf" and "nan", which the finite
            // test stops. A missing value is tested first, because `end` is then still null.
            if (!text || end == text->c_str() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0)
                return fail("--for needs a number of seconds");
            options.seconds = seconds;
        } else if (!argument.empty() && argument[0] != '-' && !haveAddress) {
            // Only the first word without a dash is taken as the address; a second one falls
            // through to the unknown argument message.
            const auto parsed = AddressParser::parse(argument);
            const auto* address = std::get_if<ParsedAddress>(&parsed);
            if (!address || !address->port) return fail("the address needs a host and a port: " + argument);
            options.address = net::Endpoint{address->host, *address->port};
            options.addressText = address->text();
            haveAddress = true;
        } else {
            return fail("unknown argument: " + argument);
        }
    }
    if (options.pair) {
        // The same "://" test as in `main`, so both agree on what is a link. A code says nothing
        // about where the Mac is, so only a link may come without an address.
        const bool link = options.pair->find("://") != std::string::npos;
        if (!link && !haveAddress) return fail("pairing by code needs the Mac's address");
        if (havePin) return fail("--pin and --pair exclude each other");
        return options;
    }
    if (!haveAddress || !havePin) return fail("an address and --pin are needed");
    return options;
}

} // namespace tovi
