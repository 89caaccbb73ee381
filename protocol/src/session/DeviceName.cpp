/*
 * Works out a readable name for this computer. thisComputer takes the pretty host name from
 * /etc/machine-info or else the system's node name, and from falls back to "computer"; the machine
 * type follows in parentheses. Text from the system passes through SafeText::label, and a host
 * name that comes out empty counts as missing.
 */
#include "tovi/session/DeviceName.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tovi/session/SafeText.h"

namespace tovi::DeviceName {
namespace {

// A field of the system's identification: the bytes up to the first zero, at most 256.
std::string field(const char* bytes, std::size_t capacity) {
    // strnlen stops at the capacity, so a field with no zero byte is not read past its end.
    return std::string(bytes, ::strnlen(bytes, std::min<std::size_t>(capacity, 256)));
}

std::optional<std::string> nodeName() {
    utsname name{};
    if (::uname(&name) != 0) return std::nullopt;
    auto label = SafeText::label(field(name.nodename, sizeof name.nodename), SafeText::labelLimit);
    if (label.empty()) return std::nullopt;
    return label;
}

} // namespace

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
                // Inside double quotes a backslash is dropped and the character after it kept:
                // a\"b becomes a"b. The bound leaves a backslash just before the closing quote as
                // text, so that quote is not copied.
                if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
                unquoted.push_back(value[i]);
            }
            value = std::move(unquoted);
        }
        auto label = SafeText::label(value, SafeText::labelLimit);
        // An entry that cleans to nothing does not end the search; a later line may still supply
        // the name.
        if (!label.empty()) return label;
    }
    return std::nullopt;
}

std::string machine() {
    utsname name{};
    if (::uname(&name) != 0) return {};
    return SafeText::label(field(name.machine, sizeof name.machine), SafeText::labelLimit);
}

std::string from(const std::optional<std::string>& base, const std::string& machine) {
    std::string name = base.value_or("computer");
    // "desk" and "x86_64" give "desk (x86_64)".
    if (!machine.empty()) name += " (" + machine + ")";
    return name;
}

const std::string& thisComputer() {
    // Worked out once, on the first call; a later change of host name is not seen until the
    // program restarts.
    static const std::string name = [] {
        std::optional<std::string> base;
        if (std::ifstream file("/etc/machine-info"); file) {
            std::stringstream text;
            text << file.rdbuf();
            base = prettyHostName(text.str());
        }
        if (!base) base = nodeName();
        return from(base, machine());
    }();
    return name;
}

} // namespace tovi::DeviceName
