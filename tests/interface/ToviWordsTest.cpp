// Display-text translation: exact rows, every kind of rule, rule order, quality names, routes and
// the exact characters the screens rely on.
#include "ToviWords.h"
#include "ToviWordsData.h"

#include <gtest/gtest.h>

namespace tovi {
namespace {

using ToviWords::quality;
using ToviWords::route;
using ToviWords::text;

struct Case {
    std::string english;
    std::string chinese;
};

void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.english), c.chinese) << c.english;
    }
}

TEST(ToviWords, EveryRuleCompiles) {
    EXPECT_EQ(ToviWords::ruleCount(), ToviWordsData::rulePairs().size() + ToviWordsData::statusRulePairs().size() +
                                          ToviWordsData::countRulePairs().size());
}

// Each rule, given a text built from its own pattern, fills its template: the pattern compiles,
// no earlier rule takes the text, and every $n names a group.
TEST(ToviWords, EachRuleTranslatesItsOwnText) {
    const auto sample = [](std::string_view pattern, const std::string& group) {
        std::string out;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern.substr(i, 5) == "(.*?)") {
                out += group;
                i += 4;
            } else if (pattern[i] == '\\' && i + 1 < pattern.size()) {
                out += pattern[++i];
            } else if (pattern[i] != '^' && pattern[i] != '$') {
                out += pattern[i];
            }
        }
        return out;
    };
    const auto fill = [](std::string_view templ, const std::string& group) {
        std::string out;
        for (std::size_t i = 0; i < templ.size(); ++i) {
            if (templ[i] == '$' && i + 1 < templ.size() && templ[i + 1] >= '1' && templ[i + 1] <= '9') {
                out += group;
                ++i;
            } else {
                out += templ[i];
            }
        }
        return out;
    };
    std::vector<ToviWordsData::Pair> rules(ToviWordsData::rulePairs().begin(), ToviWordsData::rulePairs().end());
    rules.insert(rules.end(), ToviWordsData::statusRulePairs().begin(), ToviWordsData::statusRulePairs().end());
    for (const auto& rule : rules) {
        const std::string group = "Studio";
        EXPECT_EQ(text(sample(rule.english, group)), fill(rule.chinese, group)) << rule.english;
    }
}

// This device is a computer: every rule that names it ("this (.*?)") says "這台電腦" in its
// Chinese line, never the English word, and sets no Latin spaces around it.
TEST(ToviWords, TheDeviceWordIsChineseInEveryRule) {
    std::vector<ToviWordsData::Pair> rules(ToviWordsData::rulePairs().begin(), ToviWordsData::rulePairs().end());
    rules.insert(rules.end(), ToviWordsData::statusRulePairs().begin(), ToviWordsData::statusRulePairs().end());
    int naming = 0;
    for (const auto& rule : rules) {
        const std::string_view pattern = rule.english;
        std::string sample;
        bool names = false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern.substr(i, 5) == "(.*?)") {
                const bool device = sample.ends_with("this ") || sample.ends_with("This ");
                names = names || device;
                sample += device ? "computer" : "Studio";
                i += 4;
            } else if (pattern[i] == '\\' && i + 1 < pattern.size()) {
                sample += pattern[++i];
            } else if (pattern[i] != '^' && pattern[i] != '$') {
                sample += pattern[i];
            }
        }
        if (!names) continue;
        ++naming;
        const auto chinese = text(sample);
        EXPECT_EQ(chinese.find("computer"), std::string::npos) << chinese;
        EXPECT_EQ(chinese.find("這台電腦 "), std::string::npos) << chinese;
        EXPECT_EQ(chinese.find(" 這台電腦", 1), std::string::npos) << chinese; // a leading space is the key's own
    }
    EXPECT_GT(naming, 20);
    // The lines the app composes around its device word, as a person reads them.
    expectAll({
        {"Studio quit Velnor Tovi. This computer reconnects when it’s back.", "Studio 已結束 Velnor Tovi。它回來時這台電腦會重新連線。"},
        {"Studio removed this computer. Tap it to pair again.", "Studio 已移除這台電腦。點一下它重新配對。"},
        {"This isn’t the Mac this computer paired with. If Velnor Tovi was set up again on it, forget it here and pair again.",
         "這台 Mac 與這台電腦原先配對的 Mac 不同。若已重設 Tovi，請先忘記這台 Mac，再重新配對。"},
        {"Unlock Studio, then choose Pair This computer… again.", "請先解鎖 Studio，再選擇一次「配對這台電腦…」。"},
        // Clipboard sharing, as the settings panel and the chip name this computer.
        {"Text you copy on Studio is ready to paste on this computer. To paste on Studio, copy text here, tap Paste, then press ⌘V there.",
         "在 Studio 複製後，可直接貼到這台電腦。要傳到 Mac，請先在這裡複製，按「貼上」，再到 Studio 按 ⌘V。"},
        {"Nothing you copy goes between this computer and Studio while this is off.", "關閉時，你複製的內容不會在這台電腦與 Studio 之間傳送。"},
        {"Paste on Studio. Sends the text you copied on this computer to Studio’s clipboard. Then press Command-V there.",
         "在 Studio 上貼上。把在這台電腦複製的文字送到 Studio 的剪貼簿，再到那裡按 Command-V。"},
        {"Sends the text you copied on this computer to Studio’s clipboard.", "把在這台電腦複製的文字送到 Studio 的剪貼簿。"},
        {"Shows how to use Velnor Tovi on this computer.", "說明如何在這台電腦上使用 Velnor Tovi。"},
        // A Mac named so is a name, not the device word.
        {"computer quit Velnor Tovi. This Mac reconnects when it’s back.", "computer 已結束 Velnor Tovi。它回來時這台 Mac 會重新連線。"},
    });
}

// The app lock is checked by this account's password, whatever platform a text was written for.
TEST(ToviWords, TheLockNamesThisAccountsPassword) {
    expectAll({
        {"需驗證本機 Face ID／Touch ID 或密碼才能檢視遠端桌面。", "需輸入這個帳號的密碼才能檢視遠端桌面。"},
        {"切換到背景或超過時間回來時，需驗證本機 Face ID／Touch ID 或密碼才能繼續操作。",
         "切換到背景或超過時間回來時，需輸入這個帳號的密碼才能繼續操作。"},
        {"Face ID／密碼安全鎖", "密碼安全鎖"},
        {"此裝置尚未設定生物辨識或密碼鎖", "這個帳號無法以密碼驗證"},
    });
}

TEST(ToviWords, ExactRowsMatchWholeTextsOnly) {
    expectAll({
        {"General", "一般"},
        {"general", "general"},
        {"Quit Velnor Tovi", "結束 Velnor Tovi"},
        {" Streaming at these now.", " 目前正使用這組設定。"},
        {"Streaming at these now.", "Streaming at these now."},
        {"Quality is per 60 fps; a 120 fps stream gets twice as much. ", "畫質流量以每秒 60 張計算，120 張約需兩倍流量。"},
        {"Keyboard 鍵盤", "鍵盤"},
        {"Wired", "USB 連線"},
        {"through your VPN or the internet", "透過私人網路"},
        {"That doesn’t look like an address. Try 100.101.102.103 or my-mac.example.com.",
         "位址格式不正確，請輸入 Mac 顯示的 Tailscale 位址或完整網域名稱。"},
        {"", ""},
        {"Nothing anyone knows", "Nothing anyone knows"},
    });
}

TEST(ToviWords, CanonicallyEquivalentTextsAreTheSameKey) {
    // "é" spelled as "e" and a combining acute accent.
    EXPECT_EQ(text("App Expose\u0301"), "App Exposé");
}

TEST(ToviWords, NonBreakingHyphensAreNotPlainHyphens) {
    EXPECT_EQ(text("Switching to Wi\u2011Fi…"), "正在切換到 Wi-Fi…");
    EXPECT_EQ(text("Switching to Wi-Fi…"), "Switching to Wi-Fi…");
    EXPECT_EQ(text("Lets devices reach Studio without a shared Wi\u2011Fi network, the way AirDrop does. "
                   "While it’s on, streaming over Wi\u2011Fi can stutter."),
              "讓裝置不必共用 Wi-Fi 網路也能連到 Studio，就像 AirDrop 一樣。開啟時，透過 Wi-Fi 串流可能會卡頓。");
}

TEST(ToviWords, RulesFillTemplatesWithTheGroups) {
    expectAll({
        // One group; the name is carried over as it is, line breaks too.
        {"Connected to Studio", "已連線至 Studio"},
        {"Connected to Stu\ndio", "已連線至 Stu\ndio"},
        {"Pair with Studio", "與 Studio 配對"},
        {"Low — 4 Mbps", "省流量・4 Mbps"},
        {"Custom — 12.5 Mbps", "自訂・12.5 Mbps"},
        // Four groups in order.
        {"Streaming 1920 by 1080, 60 frames per second, 25 megabits per second",
         "畫面 1920 乘 1080，每秒 60 張，流量每秒 25 百萬位元"},
        // Groups reordered.
        {"Tailscale looks off on this Mac. Turn it on, then tap Studio.", "請先在這台 Mac 連線 Tailscale，再點一下 Studio。"},
        // A group repeated and one left out.
        {"Text you copy on Studio is ready to paste on this computer. To paste on Studio, copy text here, tap Paste, "
         "then press ⌘V there.",
         "在 Studio 複製後，可直接貼到這台電腦。要傳到 Mac，請先在這裡複製，按「貼上」，再到 Studio 按 ⌘V。"},
        // A leading space survives.
        {" This computer shows up to 120 fps.", " 這台電腦最高顯示每秒 120 張。"},
        {"This computer shows up to 120 fps.", "This computer shows up to 120 fps."},
        {"over the internet (203.0.113.7)", "透過網際網路（203.0.113.7）"},
        {"through Tailnet (100.64.0.1)", "透過 Tailnet（100.64.0.1）"},
        {"Velnor Tovi 1.2 (34). Free and open source.", "Velnor Tovi 1.2（34）・所有功能免費"},
    });
}

TEST(ToviWords, WrongCodeRuleNeedsTheNoBreakSpace) {
    const std::string stem = "That code didn’t work. Check the code on your Mac. 2";
    EXPECT_EQ(text(stem + "\u00A0tries left."), "配對碼不正確，請對照 Mac 上的數字。還可嘗試 2 次。");
    EXPECT_EQ(text(stem + "\u00A0try left."), "配對碼不正確，請對照 Mac 上的數字。還可嘗試 2 次。");
    EXPECT_EQ(text(stem + " tries left."), stem + " tries left.");
}

TEST(ToviWords, TheFirstMatchingRuleWins) {
    // Each text also matches a shorter rule further down the list.
    expectAll({
        {"Pairing with Studio over the cable…", "正在透過 USB 線與 Studio 配對…"},
        {"Pairing with Studio…", "正在與 Studio 配對…"},
        {"Reconnecting to Studio remotely…", "正在從遠端重新連線至 Studio…"},
        {"Reconnecting to Studio…", "正在重新連線至 Studio…"},
        {"Studio didn’t answer. It may be asleep, or Remote Access may be off on the Mac.",
         "Studio 沒有回應。它可能在睡眠中，或 Mac 上的 Remote Access 已關閉。"},
        {"Studio didn’t answer. It may be asleep.", "Studio 沒有回應。它可能在睡眠中。"},
        {"This computer can’t look up studio.tail.ts.net. Is Tailscale on?", "這台電腦查不到 studio.tail.ts.net。Tailscale 開啟了嗎？"},
        {"This computer can’t look up studio.tail.ts.net.", "這台電腦查不到 studio.tail.ts.net。"},
        {"Paste on Studio. Sends the text you copied on this computer to Studio’s clipboard. Then press Command-V there.",
         "在 Studio 上貼上。把在這台電腦複製的文字送到 Studio 的剪貼簿，再到那裡按 Command-V。"},
        {"Paste on Studio", "在 Studio 上貼上"},
        {"Your VPN looks off on this computer. Turn it on, then tap Studio.", "這台電腦的私人網路似乎沒有開啟。請開啟後再點一下 Studio。"},
    });
}

TEST(ToviWords, TextsOtherScreensPin) {
    expectAll({
        {"Studio is showing a code now.", "Studio 現在正在顯示配對碼。"},
        // This platform's words: the key is in the desktop's keyring; a code is pasted as a link or typed.
        {"This computer couldn’t make its key (desktop keyring (-25308)).", "這台電腦無法建立金鑰（桌面鑰匙圈 -25308）。"},
        {"Studio is showing a code. Paste its pairing link below, or type the code.",
         "Studio 正在顯示配對碼。請把它的配對連結貼到下方，或改為手動輸入。"},
        {"Not connected.", "尚未連線。"},
        {"Then press ⌘V there.", "再到那裡按 ⌘V。"},
        {"Dismiss", "關閉"},
        {"Looking for Macs on this network", "正在尋找同網路的 Mac"},
        {"Studio — Not connected", "Studio・尚未連線"},
        // The drawer's window counts; only a number counts.
        {"1 window", "1 個視窗"},
        {"12 windows", "12 個視窗"},
        {"Studio windows", "Studio windows"},
        {"1 window open", "1 window open"},
        // Status lines of the connecting code.
        {"Forgot Studio. It still lists this computer until you remove it in Velnor Tovi’s Settings on the Mac.",
         "已忘記 Studio。在 Mac 上的 Velnor Tovi 設定中移除之前，它仍會列出這台電腦。"},
        {"This computer has no key for Studio. Pair it again.", "這台電腦沒有 Studio 的金鑰。請重新配對。"},
        {"Update Velnor Tovi on this computer to keep using Studio.", "請更新這台電腦上的 Velnor Tovi，才能繼續使用 Studio。"},
        {"Update Velnor Tovi on this computer to keep using Studio. It needs version 2.1 or later.",
         "請更新這台電腦上的 Velnor Tovi，才能繼續使用 Studio。需要 2.1 或更新的版本。"},
    });
}

TEST(ToviWords, MiddleDotsStayApart) {
    // The kit's figure separator is the katakana middle dot U+30FB, never U+00B7.
    for (const std::string& shown : {text("Studio — Not connected"), text("High — 25 Mbps"), quality(25'000'000, false)}) {
        EXPECT_NE(shown.find("\u30FB"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\u00B7"), std::string::npos) << shown;
    }
    // An English text with U+00B7 is not a text the table knows.
    EXPECT_EQ(text("High \u00B7 Retina"), "High \u00B7 Retina");
}

TEST(ToviWords, QualityNames) {
    const std::pair<std::int64_t, const char*> names[] = {
        {4'000'000, "省流量"}, {8'000'000, "省電"},   {15'000'000, "均衡"},  {25'000'000, "高畫質"},
        {40'000'000, "專業"},  {80'000'000, "極高"}, {150'000'000, "最高"}, {12'500'000, "自訂"},
        {0, "自訂"},
    };
    for (const auto& [rate, name] : names) {
        EXPECT_EQ(quality(rate, true), name) << rate;
    }
    EXPECT_EQ(quality(25'000'000, false), "高畫質・25 Mbps");
    EXPECT_EQ(quality(12'500'000, false), "自訂・12.5 Mbps");
    EXPECT_EQ(ToviWords::fastLinkNote, "極高與最高畫質需要 USB 或高速 Wi-Fi；畫面卡頓時請調低。");
}

TEST(ToviWords, Routes) {
    const std::pair<const char*, const char*> rows[] = {
        {"directly", "附近直接連線"},
        {"Direct", "附近直接連線"},
        {"Wired", "透過 USB"},
        {"over the USB cable", "透過 USB"},
        {"with the QR code", "掃描配對碼"},
        {"with a code", "輸入配對碼"},
        {"over Wi-Fi", "透過 Wi-Fi"},
        {"over Wi\u2011Fi", "透過 Wi-Fi"},
        {"Wi\u2011Fi", "透過 Wi-Fi"},
        {"on this network", "同一個網路"},
        {"This Mac", "這台 Mac"},
        {"through your VPN", "透過私人網路"},
        {"over the internet", "透過網際網路"},
        {"by address", "透過位址"},
        {"through Tailscale", "透過 Tailscale"},
        {"over 5G", "透過 5G"},
        {"somewhere", "somewhere"},
        {"wired", "wired"},
    };
    for (const auto& [phrase, chinese] : rows) {
        EXPECT_EQ(route(phrase), chinese) << phrase;
    }
    // The prefix rows drop characters as a person sees them: a space with a combining accent is one.
    EXPECT_EQ(route("over \u0301x"), "透過 x");
    EXPECT_EQ(text("Wired"), "USB 連線");
}

TEST(ToviWords, MalformedTextComesBackUnchanged) {
    const std::string broken = "\xff\xfe Studio";
    EXPECT_EQ(text(broken), broken);
    EXPECT_EQ(route(broken), broken);
}

} // namespace
} // namespace tovi
