#pragma once

// Checks a local account's password through PAM (its auth and account stacks). A desktop user may
// check only their own account without privileges; the system's PAM files decide the rest.
// Blocking, for up to the modules' failure delay: call it off the main thread.

#include <optional>
#include <string>

#include "tovi/SecretText.h"

namespace tovi::PamCheck {

struct Options {
    std::string service = "velnor-tovi-remote"; // without a file of its own, PAM uses "other"
    std::string user;
    std::string configFolder; // a folder of service files in place of the system's; empty: the system's
};

enum class Outcome {
    accepted,
    refused,     // the password (or the account) was refused
    unavailable, // PAM could not check: no service, unknown user, no access to the account data
};

struct Verdict {
    Outcome outcome = Outcome::unavailable;
    int code = 0;       // the PAM status that decided
    std::string detail; // PAM's text for that status; never carries the password
};

Verdict verify(const Options& options, const SecretText& password);

// The name of the account this process runs as, or nothing when it has none.
std::optional<std::string> currentUser();

} // namespace tovi::PamCheck
