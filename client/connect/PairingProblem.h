#pragma once

// Why a pairing attempt failed, with the one sentence the screens show for it unchanged, and the
// phase every pairing flow reports through.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tovi {

struct PairingProblem {
    enum class Kind {
        wrongCode, notPairing, stopped, proofFailed, nothingAnswered, notOrrel, localNetwork, noKey,
        homeStopped, homeExpired, homeClosed, homeProofFailed, homeNoAnswer, proofFailedOverStream,
        noAnswerOverStream, macSaid, address, zone, codeLength, codeTypo, expired, notALink
    };
    Kind kind = Kind::notALink;
    std::string text;      // the name, address or message the sentence is built around
    std::int64_t tries = 0; // wrongCode only

    static PairingProblem of(Kind kind, std::string text = {}) { return {kind, std::move(text), 0}; }
    static PairingProblem wrongCode(std::int64_t triesLeft) { return {Kind::wrongCode, {}, triesLeft}; }

    // The user text, exactly as shown.
    std::string message() const;
    bool operator==(const PairingProblem&) const = default;
};

// The progress of pairing as the screens show it.
struct PairingPhase {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Working {
        std::string line; // "Pairing with …"
        bool operator==(const Working&) const = default;
    };
    struct Failed {
        PairingProblem problem;
        bool operator==(const Failed&) const = default;
    };
    struct Paired {
        std::string name; // the newly saved Mac's shown name
        bool operator==(const Paired&) const = default;
    };
    std::variant<Idle, Working, Failed, Paired> value;

    static PairingPhase idle() { return {Idle{}}; }
    static PairingPhase working(std::string line) { return {Working{std::move(line)}}; }
    static PairingPhase failed(PairingProblem problem) { return {Failed{std::move(problem)}}; }
    static PairingPhase paired(std::string name) { return {Paired{std::move(name)}}; }

    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    bool isWorking() const { return std::holds_alternative<Working>(value); }
    bool isFailed() const { return std::holds_alternative<Failed>(value); }
    bool isPaired() const { return std::holds_alternative<Paired>(value); }
    const PairingProblem* problem() const {
        const auto* f = std::get_if<Failed>(&value);
        return f ? &f->problem : nullptr;
    }
    // A one-line description for diagnostics and tools: the status line, the problem's text, the
    // paired name, or "idle".
    std::string describe() const;
    bool operator==(const PairingPhase&) const = default;
};

} // namespace tovi
