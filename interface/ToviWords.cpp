/*
 * Turns English display texts into Chinese along three separate paths: whole texts through a hash
 * table and then regex rules, bit rates through a list of known values, and session routes through
 * a phrase table with two prefix fallbacks. The exact table's keys and the texts looked up in it
 * both pass through canonical(), so they meet in composed form. When ICU reports a failure, a rule
 * is skipped or the input text is used as it came.
 */
#include "ToviWords.h"

#include "ToviWordsData.h"
#include "tovi/settings/QualityPreset.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tovi::ToviWords {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The canonical composition of a text, so that equivalent spellings compare equal. Text that is
// not valid UTF-8 is kept byte for byte (it then matches no key).
std::string canonical(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const icu::UnicodeString composed = nfc->normalize(fromUtf8(text), status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    return toUtf8(composed);
}

// Only the keys are owned here; the mapped views point into the compiled-in data. If two English
// texts compose to the same key, emplace() keeps the first pair.
const std::unordered_map<std::string, std::string_view>& exactTable() {
    static const auto table = [] {
        std::unordered_map<std::string, std::string_view> map;
        map.reserve(ToviWordsData::exactPairs().size());
        for (const auto& pair : ToviWordsData::exactPairs()) {
            map.emplace(canonical(pair.english), pair.chinese);
        }
        return map;
    }();
    return table;
}

struct Rule {
    std::unique_ptr<icu::RegexPattern> pattern;
    icu::UnicodeString replacement;
    std::vector<int> deviceGroups; // the groups that name this device ("this (.*?)")
};

// The groups of a pattern that follow "this " or "This ": they hold the device word.
std::vector<int> deviceGroupsOf(std::string_view pattern) {
    std::vector<int> out;
    int group = 0;
    for (std::size_t at = pattern.find("(.*?)"); at != std::string_view::npos; at = pattern.find("(.*?)", at + 5)) {
        ++group;
        const auto before = pattern.substr(0, at);
        if (before.ends_with("this\\ ") || before.ends_with("This\\ ")) out.push_back(group);
    }
    return out;
}

// This device is a computer: in a Chinese line it is "這台電腦", written without the spaces that
// set a Latin word apart from the characters around it.
icu::UnicodeString withDeviceWord(icu::UnicodeString templ, int group) {
    static const icu::UnicodeString device = icu::UnicodeString::fromUTF8("這台電腦");
    const icu::UnicodeString slot = icu::UnicodeString::fromUTF8("$" + std::to_string(group));
    // The longer form goes first; replacing the bare slot before it would leave "這台 這台電腦".
    templ.findAndReplace(icu::UnicodeString::fromUTF8("這台 ") + slot, device);
    templ.findAndReplace(slot, device);
    const auto cjk = [](UChar c) { return c > 0x2E7F; };
    // A space is removed only when a CJK character stands beyond it: "將 這台電腦 連線" becomes
    // "將這台電腦連線", while a space before a Latin word stays. The trailing space goes first, so `at`
    // is still valid for the leading one.
    for (int32_t at = templ.indexOf(device); at >= 0; at = templ.indexOf(device, at + 1)) {
        const int32_t end = at + device.length();
        if (end + 1 < templ.length() && templ[end] == u' ' && cjk(templ[end + 1])) templ.remove(end, 1);
        if (at >= 2 && templ[at - 1] == u' ' && cjk(templ[at - 2])) {
            templ.remove(at - 1, 1);
            --at;
        }
    }
    return templ;
}

const std::vector<Rule>& rules() {
    static const auto list = [] {
        // The lists are joined in order of priority, because text() stops at the first rule that
        // matches.
        std::vector<ToviWordsData::Pair> pairs(ToviWordsData::rulePairs().begin(), ToviWordsData::rulePairs().end());
        pairs.insert(pairs.end(), ToviWordsData::statusRulePairs().begin(), ToviWordsData::statusRulePairs().end());
        pairs.insert(pairs.end(), ToviWordsData::countRulePairs().begin(), ToviWordsData::countRulePairs().end());
        std::vector<Rule> out;
        out.reserve(pairs.size());
        for (const auto& pair : pairs) {
            // A fresh status for each rule is needed: ICU calls do nothing once handed a failed
            // status, so one bad pattern would otherwise drop all that follow.
            UErrorCode status = U_ZERO_ERROR;
            UParseError where{};
            std::unique_ptr<icu::RegexPattern> pattern(
                icu::RegexPattern::compile(fromUtf8(pair.english), UREGEX_DOTALL, where, status));
            if (U_FAILURE(status) || !pattern) {
                continue;
            }
            out.push_back({std::move(pattern), fromUtf8(pair.chinese), deviceGroupsOf(pair.english)});
        }
        return out;
    }();
    return list;
}

} // namespace

std::string text(std::string_view english) {
    const auto& table = exactTable();
    if (const auto hit = table.find(canonical(english)); hit != table.end()) {
        return std::string(hit->second);
    }
    // The rules match the text as it came, not its composed form. The matcher keeps a reference to
    // this string, so it must outlive the loop.
    const icu::UnicodeString input = fromUtf8(english);
    for (const Rule& rule : rules()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(input, status));
        if (U_FAILURE(status) || !matcher) {
            continue;
        }
        if (!matcher->find(status) || U_FAILURE(status)) {
            continue;
        }
        // Work on a copy, as the rule is shared by all calls. Only a group that captured exactly
        // "computer" has its slot replaced by the device word; other names are still filled in by
        // replaceAll().
        icu::UnicodeString replacement = rule.replacement;
        for (const int group : rule.deviceGroups) {
            if (matcher->group(group, status) == icu::UnicodeString("computer")) replacement = withDeviceWord(replacement, group);
        }
        matcher->reset();
        const icu::UnicodeString replaced = matcher->replaceAll(replacement, status);
        // A template that names a group its pattern lacks fails here; the English text is returned
        // and later rules are not tried.
        if (U_FAILURE(status)) {
            return std::string(english);
        }
        return toUtf8(replaced);
    }
    return std::string(english);
}

std::size_t ruleCount() { return rules().size(); }

std::string quality(std::int64_t bitrate, bool shortForm) {
    const std::array<std::pair<std::int64_t, std::string_view>, 7> names{{
        {4'000'000, "省流量"},
        {8'000'000, "省電"},
        {15'000'000, "均衡"},
        {25'000'000, "高畫質"},
        {40'000'000, "專業"},
        {80'000'000, "極高"},
        {150'000'000, "最高"},
    }};
    std::string name = "自訂";
    // Only an exact rate gets a preset's name: 15'000'000 gives "均衡", but 15'000'001 stays "自訂".
    for (const auto& [rate, label] : names) {
        if (rate == bitrate) {
            name = label;
        }
    }
    if (shortForm) {
        return name;
    }
    return name + "・" + QualityPreset::mbps(bitrate) + " Mbps";
}

namespace {

// The phrase without its first `count` user-perceived characters.
std::string dropCharacters(std::string_view phrase, int count) {
    const icu::UnicodeString text = fromUtf8(phrase);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        // Without a break iterator the count is taken in bytes, which is the same for the ASCII
        // prefixes that route() drops.
        return std::string(phrase.substr(std::min<std::size_t>(phrase.size(), static_cast<std::size_t>(count))));
    }
    characters->setText(text);
    int32_t at = characters->first();
    for (int i = 0; i < count && at != icu::BreakIterator::DONE; ++i) {
        at = characters->next();
    }
    if (at == icu::BreakIterator::DONE) {
        return {};
    }
    return toUtf8(text.tempSubString(at));
}

// Phrases are compared as written with a composed key, so they must be in composed form
// themselves. Composition leaves U+2011 alone, hence separate rows for the two hyphens.
struct RouteRow {
    std::string_view phrase;
    std::string_view chinese;
};

// Whole phrases first, before the two prefix rows. The VPN, internet, address and bare Wi-Fi rows
// keep those routes from coming out half in English.
constexpr std::array<RouteRow, 15> routeRows{{
    {"directly", "附近直接連線"},
    {"Direct", "附近直接連線"},
    {"Wired", "透過 USB"},
    {"over the USB cable", "透過 USB"},
    {"with the QR code", "掃描配對碼"},
    {"with a code", "輸入配對碼"},
    {"over Wi-Fi", "透過 Wi-Fi"},
    {"over Wi\u2011Fi", "透過 Wi-Fi"},
    {"on this network", "同一個網路"},
    {"This Mac", "這台 Mac"},
    {"through your VPN", "透過私人網路"},
    {"over the internet", "透過網際網路"},
    {"by address", "透過位址"},
    {"Wi-Fi", "透過 Wi-Fi"},
    {"Wi\u2011Fi", "透過 Wi-Fi"},
}};

} // namespace

std::string route(std::string_view phrase) {
    const std::string key = canonical(phrase);
    for (const RouteRow& row : routeRows) {
        if (key == row.phrase) {
            return std::string(row.chinese);
        }
    }
    // Reached only when no whole phrase matched: "over Ethernet" loses its first 5 characters and
    // becomes "透過 Ethernet". The rest is taken from the original phrase, not from the key.
    if (key.starts_with("through ")) {
        return "透過 " + dropCharacters(phrase, 8);
    }
    if (key.starts_with("over ")) {
        return "透過 " + dropCharacters(phrase, 5);
    }
    return std::string(phrase);
}

} // namespace tovi::ToviWords
