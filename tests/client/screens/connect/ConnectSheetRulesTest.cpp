// The rules under the connect screen's sheets: the guide's stored step and its range, the licence
// texts read from resources and their fallback, the code panel's wording and corner marks, the
// support mail link, and the display texts written for another platform in this one's words.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ToviWords.h"
#include "screens/connect/AwayStep.h"
#include "screens/pairing/CodePanel.h"
#include "screens/connect/LegalText.h"
#include "screens/connect/OrrelLinks.h"
#include "screens/connect/ToviSupportStore.h"
#include "session/PreferenceStore.h"

namespace tovi {
namespace {

// These tests check small rules that turn stored or written text into what the sheets show.
// AwayStep reads its step from a preference store as text, brings it into the range 0 to 3 and
// writes it back when settled, so the store is the only thing two AwayStep objects share.
// LegalText reads a named file from a given directory or from the program's own resources, and
// gives one fallback text for whatever it cannot show. CodePanel and OrrelLinks answer through
// static calls, and ToviWords maps a text to this platform's wording.
TEST(AwayStepRule, AStoredStepOutsideTheRangeReadsAsTheNearestEndAndSettlingStoresIt) {
    // The stored value is text and may be anything. A number too long for 64 bits still goes to
    // the end its sign points to, 3 or 0, while text that is not a whole number reads as 0, so
    // "1.5" is not taken as 1.
    const std::vector<std::pair<std::optional<std::string>, int>> cases{
        {std::nullopt, 0}, {"0", 0}, {"2", 2}, {"3", 3}, {"7", 3}, {"-2", 0},
        {"99999999999999999999", 3}, {"-99999999999999999999", 0}, {"two", 0}, {"", 0}, {"1.5", 0}};
    for (const auto& [stored, shown] : cases) {
        auto preferences = std::make_shared<MemoryPreferences>();
        // Leaving the key unset is a case of its own, apart from storing an empty text.
        if (stored) preferences->set(AwayStep::key, *stored);
        AwayStep step(preferences);
        EXPECT_EQ(step.step(), shown) << stored.value_or("(absent)");
        step.settle();
        // Settling repairs the store: "7" becomes "3", and an absent key becomes "0".
        EXPECT_EQ(preferences->get(AwayStep::key), std::to_string(shown)) << "written back even when unchanged";
    }
}

TEST(AwayStepRule, EveryReaderOfOneStoreSeesAStepSetInAnother) {
    auto preferences = std::make_shared<MemoryPreferences>();
    AwayStep step(preferences);
    int changes = 0;
    QObject::connect(&step, &AwayStep::changed, [&] { ++changes; });
    // The setter limits the value too, so 5 is kept as 3, and listeners hear of it once.
    step.setStep(5);
    EXPECT_EQ(step.step(), 3);
    EXPECT_EQ(changes, 1);
    // A second object made on the same store reads 3 without ever having been told of the change.
    EXPECT_EQ(AwayStep(preferences).step(), 3);
}

TEST(LegalTextRule, AFileIsShownVerbatimAndAMissingOrBrokenOneGivesTheFallback) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda ends, which puts the bytes on disk before anything reads
    // them. A failed ASSERT_TRUE in here leaves only the lambda, so the test itself would go on.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("LICENSE", "Apache License\n  Version 2.0 — 授權\n");
    // The two broken files fail in different ways: one has a lead byte followed by a byte that
    // cannot continue it, the other ends before its last character is complete. Both must give the
    // fallback and not a text with replacement characters.
    write("BROKEN", "ok \xC3\x28 not UTF-8");
    write("CUT", "cut in the middle \xE6\x8E");
    write("NOTICE.txt", "has an extension");
    EXPECT_EQ(LegalText::read("LICENSE", dir.path()), QString::fromUtf8("Apache License\n  Version 2.0 — 授權\n"));
    const auto fallback = LegalText::fallback();
    EXPECT_EQ(fallback, "授權文件暫時無法讀取。請至 " + OrrelLinks::siteHost() + " 查看。");
    // NOTICE was never written here, but NOTICE.txt was and is refused all the same, so a file
    // being there is not enough. The name with "../" points out of the directory, and the empty
    // name points at no file.
    for (const char* name : {"NOTICE", "BROKEN", "CUT", "NOTICE.txt", "../LICENSE", ""})
        EXPECT_EQ(LegalText::read(name, dir.path()), fallback) << name;
}

TEST(LegalTextRule, TheProgramShipsItsNoticesWithTheCreditsOfWhatItUses) {
    const auto notice = LegalText::read("NOTICE");
    // Stops early if the notice cannot be read, as otherwise each name below would fail for that
    // one reason.
    ASSERT_NE(notice, LegalText::fallback());
    // A library or font added to the program is not checked until its name is added to this list.
    for (const char* shipped : {"Qt 6", "FFmpeg", "OpenSSL", "Avahi", "libsecret", "libyuv", "ICU", "nlohmann-json", "Asio",
                                "Noto Sans CJK", "WenQuanYi", "Unifont", "DejaVu", "GNU LESSER GENERAL PUBLIC LICENSE"})
        EXPECT_TRUE(notice.contains(QString::fromUtf8(shipped))) << shipped;
    EXPECT_TRUE(LegalText::read("LICENSE").contains("Apache License"));
}

TEST(CodePanelRule, WordingModesAndMarks) {
    // The first argument is the panel's mode and the second the camera permission. A "denied" mode
    // wins over an authorized camera, a placeholder is not denied even when the permission is, and
    // a live panel is denied by "restricted" but not by a question still open.
    EXPECT_TRUE(CodePanel::denied("denied", "authorized"));
    EXPECT_FALSE(CodePanel::denied("placeholder", "denied"));
    EXPECT_FALSE(CodePanel::denied("live", "notDetermined"));
    EXPECT_TRUE(CodePanel::denied("live", "restricted"));
    EXPECT_EQ(CodePanel::viewfinderLabel(false, "Studio"), "Camera. Point it at the code on Studio.");
    EXPECT_EQ(CodePanel::caption(false, "Studio"), "Point at the code on Studio");
    // With no name the caption falls back to a general text, and with the first argument true the
    // name is not used at all.
    EXPECT_EQ(CodePanel::caption(false, ""), "對準 Mac 上的配對碼");
    EXPECT_EQ(CodePanel::caption(true, "Studio"), "對準 Mac 上的廣播邀請 QR code");
    // The square sits in the middle of the 260 by 200 area: its side of 124 is 0.62 of 200, which
    // leaves (260 - 124) / 2 = 68 at the left and (200 - 124) / 2 = 38 at the top.
    const auto frame = CodePanel::frame(260, 200);
    EXPECT_DOUBLE_EQ(frame["side"].toDouble(), 124);
    EXPECT_DOUBLE_EQ(frame["stroke"].toDouble(), 0.18 * 124);
    EXPECT_DOUBLE_EQ(frame["x"].toDouble(), 68);
    EXPECT_DOUBLE_EQ(frame["y"].toDouble(), 38);
    EXPECT_FALSE(CodePanel::isLink("https://example.com/pair"));
    EXPECT_FALSE(CodePanel::isLink("0000 0000 0000"));
}

TEST(OrrelLinksRule, TheProblemReportIsAMailToTheSupportAddressNamingTheProduct) {
    // Compared fully encoded, because the default text form of a QUrl would show the %20 as a
    // plain blank.
    EXPECT_EQ(OrrelLinks::supportEmail().toString(QUrl::FullyEncoded), "mailto:" + OrrelLinks::supportAddress() + "?subject=Velnor%20Tovi");
    for (const auto& url : {OrrelLinks::download(), OrrelLinks::support(), OrrelLinks::privacy(), OrrelLinks::licence()})
        EXPECT_TRUE(url.isValid() && url.scheme() == "https") << url.toString().toStdString();
}

// Each text the guide, the about sheet, the tip jar and the code panel show through the table
// reads in this platform's words: no other platform's store, phone or tablet, and no camera.
TEST(PlatformWords, TextsWrittenForAnotherPlatformAreShownInThisOnesWords) {
    const std::vector<std::string> written{
        "讓手機或平板連線", "如果已經安裝，點 App Store 頁面裡的「開啟」。", "掃描 Mac 上的配對碼，或輸入 Mac 顯示的位址與 12 位數字。",
        "出門後：開啟 Tailscale 確認已連線 → 回到 Tovi → 選擇已配對的 Mac。出門前可先切換行動網路試連；Mac 不要睡眠。",
        "3. 掃描 Mac 的配對碼，或輸入 12 位數字。", "單次贊助，不會自動續訂，也不會解鎖額外功能。每次點選都會由 Apple 確認購買。",
        "正在向 Apple 取得價格…", "請在 Apple 視窗確認…",
        "贊助由 Apple 處理付款。Tovi 不會取得你的信用卡資料。謝謝每一份支持，也謝謝 Orrel 與開源貢獻者。",
        ToviSupportStore::Texts::revoked, ToviSupportStore::Texts::pending, ToviSupportStore::Texts::other, ToviSupportStore::Texts::failed,
        "相機。請對準 Mac 上的配對碼。", "對準 Mac 上的配對碼", "點一下配對碼再試一次。",
        "在 Mac 的 Tovi 點「配對 iPhone 或 iPad」，再掃描畫面上的配對碼。", "改用掃描",
        "Camera. Point it at the code on Studio.", "Point at the code on Studio", "Studio is showing a code. Paste its pairing link below, or type the code.",
        "掃描 Studio 上的配對碼",
        "Pairing didn’t finish: the Mac at 100.64.0.1 couldn’t show it knows the code. Pair from the same network as your Mac, or scan the code instead."};
    for (const auto& text : written) {
        const auto shown = ToviWords::text(text);
        // A text that comes back equal to its input was not reworded. This catches a sentence
        // edited in one place but not in the table, even when it holds none of the words below.
        EXPECT_NE(shown, text) << text;
        for (const char* word : {"Apple", "App Store", "手機", "平板", "掃描", "對準", "相機", "Camera"})
            EXPECT_EQ(shown.find(word), std::string::npos) << shown;
    }
    // The Mac's name is carried over into the new sentence, so texts with a name in them cannot be
    // matched as fixed strings alone.
    EXPECT_EQ(ToviWords::text("Point at the code on Studio"), "貼上 Studio 的配對連結，或改為輸入配對碼");
}

} // namespace
} // namespace tovi
