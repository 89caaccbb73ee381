#pragma once

// Device-owner authentication as the app lock asks for it: can it be asked at all, then one
// evaluation whose answer may arrive on any thread. The app lock moves the answer to the main
// thread itself.

#include <functional>
#include <optional>
#include <string>

class QObject;

namespace tovi {

class OwnerAuthentication {
public:
    struct Result {
        bool success = false;
        std::optional<std::string> error; // the failure's text; none for a failure without an error
    };
    struct Unavailable {
        std::optional<std::string> description; // none when the platform gives no reason
    };
    using Reply = std::function<void(Result)>;

    virtual ~OwnerAuthentication() = default;

    // Nothing when an evaluation can be asked for; otherwise why not.
    virtual std::optional<Unavailable> cannotEvaluate() = 0;
    // Asks the device's owner; `reply` is called exactly once.
    virtual void evaluate(const std::string& reason, Reply reply) = 0;
    // Withdraws an outstanding evaluation: it answers as cancelled. Nothing when none is outstanding.
    virtual void cancel() = 0;
    // The object the lock's views show while asking (the password prompt), or null.
    virtual QObject* prompt() { return nullptr; }
};

} // namespace tovi
