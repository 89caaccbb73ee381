#include "PairingRules.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "tovi/session/SafeText.h"

namespace tovi::PairingRules {
namespace {

using Kind = PairingProblem::Kind;

PairingProblem wrongCode(const PairResult& result) {
    const auto tries = result.triesLeft.value_or(0);
    return PairingProblem::wrongCode(tries >= 1 ? tries : 0);
}

} // namespace

PairingProblem problem(const PairResult& result, const std::string& mac) {
    if (auto said = result.unknownReasonMessage()) return PairingProblem::of(Kind::macSaid, std::move(*said));
    const auto reason = result.reason.value_or("");
    if (reason == PairResult::code) return wrongCode(result);
    if (reason == PairResult::expired) return PairingProblem::of(Kind::expired);
    if (reason == PairResult::stopped) return PairingProblem::of(Kind::stopped, mac);
    return PairingProblem::of(Kind::notPairing, mac);
}

PairingProblem homeProblem(const PairResult& result, const std::string& mac, bool overStream) {
    if (auto said = result.unknownReasonMessage()) return PairingProblem::of(Kind::macSaid, std::move(*said));
    if (overStream) return problem(result, mac);
    const auto reason = result.reason.value_or("");
    if (reason == PairResult::code) return wrongCode(result);
    if (reason == PairResult::stopped) return PairingProblem::of(Kind::homeStopped, mac);
    if (reason == PairResult::expired) return PairingProblem::of(Kind::homeExpired, mac);
    return PairingProblem::of(Kind::homeClosed, mac);
}

PairingProblem codeProblem(PairingCode::Problem problem) {
    return PairingProblem::of(problem == PairingCode::Problem::length ? Kind::codeLength : Kind::codeTypo);
}

std::optional<Seconds> busyRetry(const PairResult& result, bool busyRetried) {
    if (result.ok || busyRetried || result.reason != PairResult::busy) return std::nullopt;
    double wait = result.retryAfter.value_or(busyDefault);
    if (!(wait == wait)) wait = busyDefault; // NaN cannot arrive through the decoder; stay safe anyway
    wait = std::max(std::min(wait, busyLongest), busyShortest);
    return Seconds(wait);
}

std::optional<std::string> prettyHostName(const std::string& machineInfo) {
    std::istringstream lines(machineInfo);
    for (std::string line; std::getline(lines, line);) {
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        // Shell-style quoting, as the file is written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char quote = value.front();
            std::string unquoted;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
                unquoted.push_back(value[i]);
            }
            value = std::move(unquoted);
        }
        auto label = SafeText::label(value, SafeText::labelLimit);
        if (!label.empty()) return label;
    }
    return std::nullopt;
}

std::string deviceName() {
    std::ifstream file("/etc/machine-info");
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        if (auto pretty = prettyHostName(text.str())) return *pretty;
    }
    char host[257] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        auto label = SafeText::label(std::string(host, strnlen(host, 256)), SafeText::labelLimit);
        if (!label.empty()) return label;
    }
    return "computer";
}

} // namespace tovi::PairingRules
