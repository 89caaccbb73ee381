// The connect screen's sheets as a person meets them, on a display: the away tile opens the
// remote-access guide, which walks its four steps and keeps the step; its pairing step checks the
// address and the code as they are typed; the help button and the footer open the about sheet,
// whose links go to the desktop's handler (stubbed here, so nothing leaves the machine) and whose
// notices come from the program's resources; the tip jar in each state of a store that answers
// when told; and the add-a-Mac card's code panel turning a pasted pairing link into a pairing
// with the reference host. Both colour schemes saved to build/screenshots/.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QClipboard>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>

#include <regex>

#include "AppUnderTest.h"
#include "SheetDriving.h"
#include "ToviSetupLinks.h"
#include "TestStore.h"
#include "screens/common/Announcer.h"
#include "screens/connect/AwayStep.h"
#include "screens/common/LinkOpener.h"
#include "screens/connect/OrrelLinks.h"
#include "screens/connect/ToviSupportStore.h"
#include "support/Program.h"
#include "tovi/core/Base64URL.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::waitFor;

// The one store of this process, prepared before the program's store is first made.
std::shared_ptr<testing::TestStore> testStore() {
    static const auto store = [] {
        auto made = std::make_shared<testing::TestStore>();
        ToviSupportStore::prepareShared([made] { return made; });
        return made;
    }();
    return store;
}

struct ConnectSheetsDisplay : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-connect-sheets-" + std::to_string(::getpid()));
    std::unique_ptr<testing::AppUnderTest> app;
    std::shared_ptr<testing::TestStore> store = testStore();
    std::vector<QUrl> opened;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        std::filesystem::remove_all(folder);
        LinkOpener::setHandler([this](const QUrl& url) { opened.push_back(url); });
        app = std::make_unique<testing::AppUnderTest>(folder);
        app->makeApplication();
        app->start();
    }
    void TearDown() override {
        app.reset();
        LinkOpener::setHandler({});
        std::filesystem::remove_all(folder);
    }

    QString text(const QString& name) const { return app->item(name) ? app->item(name)->property("text").toString() : QString(); }
    bool enabled(const QString& name) const { return app->item(name) && app->item(name)->isEnabled(); }
    bool press(const QString& name) { return testing::pressInSheet(*app, name); }
    // Types into a field of the guide, replacing what it held.
    void fill(const QString& field, const QString& value) {
        ASSERT_TRUE(press(field));
        app->type(value);
    }
    int storedStep() const {
        QSettings settings(QString::fromStdString((folder / "settings.conf").string()), QSettings::IniFormat);
        return settings.value(AwayStep::key, -1).toInt();
    }
};

TEST_F(ConnectSheetsDisplay, TheAwayTileOpensTheGuideWhoseStepIsKeptAcrossPresentations) {
    ASSERT_TRUE(app->click("tovi.tailscale"));
    ASSERT_TRUE(app->shows("tailscaleGuide"));
    EXPECT_EQ(text("tovi.guide.position"), "1 / 4");
    EXPECT_EQ(text("tovi.guide.title"), "先準備 Tailscale 帳號");
    EXPECT_TRUE(app->item("tovi.guide.bar0")->property("filled").toBool());
    EXPECT_FALSE(app->item("tovi.guide.bar1")->property("filled").toBool());
    EXPECT_FALSE(app->item("tovi.guide.back")) << "no way back from the first step";
    EXPECT_EQ(storedStep(), 0) << "the step is stored as soon as the guide shows";
    app->shot("guide-account-light.png");
    app->setDark(true);
    app->shot("guide-account-dark.png");
    app->setDark(false);

    // The provider's pages open through the desktop's handler.
    ASSERT_TRUE(press("tovi.guide.signup"));
    ASSERT_TRUE(press("tovi.guide.pricing"));
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl(TOVI_VPN_SIGNUP_URL), QUrl(TOVI_VPN_PRICING_URL)}));

    ASSERT_TRUE(press("tovi.guide.haveAccount"));
    EXPECT_EQ(text("tovi.guide.position"), "2 / 4");
    EXPECT_EQ(text("tovi.guide.title"), "讓這台電腦連線") << "this computer, not a phone or tablet";
    EXPECT_FALSE(enabled("tovi.guide.next")) << "not before the person confirms the VPN is connected";
    ASSERT_TRUE(press("tovi.guide.confirmDevice"));
    EXPECT_TRUE(enabled("tovi.guide.next"));
    app->shot("guide-device-light.png");
    ASSERT_TRUE(press("tovi.guide.next"));
    EXPECT_EQ(text("tovi.guide.position"), "3 / 4");
    ASSERT_TRUE(press("tovi.guide.readyMac"));
    EXPECT_EQ(text("tovi.guide.position"), "4 / 4");
    EXPECT_TRUE(app->item("tovi.guide.bar3")->property("filled").toBool());
    EXPECT_EQ(storedStep(), 3);
    fill("tovi.guide.address", "100.64.0.1");

    // Closed and opened again: the same step, the fields and the switch afresh.
    ASSERT_TRUE(press("tovi.guide.close"));
    ASSERT_TRUE(app->gone("tailscaleGuide"));
    EXPECT_FALSE(app->item("connectScreen")->property("showingTailscale").toBool());
    ASSERT_TRUE(app->click("tovi.tailscale"));
    ASSERT_TRUE(app->shows("tovi.guide.pairStep"));
    EXPECT_EQ(app->item("tovi.guide.address")->property("text").toString(), "");
    ASSERT_TRUE(press("tovi.guide.back"));
    EXPECT_EQ(text("tovi.guide.position"), "3 / 4");
    ASSERT_TRUE(press("tovi.guide.back"));
    ASSERT_TRUE(waitFor([&] { return text("tovi.guide.position") == "2 / 4"; })) << text("tovi.guide.position").toStdString();
    ASSERT_TRUE(app->shows("tovi.guide.next"));
    EXPECT_FALSE(enabled("tovi.guide.next")) << "the confirmation is asked for again";
    // Esc is the desktop's way of sweeping the sheet away.
    QTest::keyClick(app->window(), Qt::Key_Escape);
    EXPECT_TRUE(app->gone("tailscaleGuide"));
    EXPECT_EQ(storedStep(), 1);
}

TEST_F(ConnectSheetsDisplay, ThePairingStepChecksTheAddressAndTheCodeAsTheyAreTyped) {
    AwayStep::shared().setStep(3);
    ASSERT_TRUE(app->click("tovi.tailscale"));
    ASSERT_TRUE(app->shows("tovi.guide.pairStep"));
    EXPECT_FALSE(app->item("tovi.guide.addressHint")) << "no hint for an empty address";
    EXPECT_FALSE(enabled("tovi.guide.pair"));
    struct Case {
        const char* address;
        const char* code;
        bool hint;
        bool pairs;
    };
    const std::vector<Case> cases{
        {"100.64.0.1", "1234 5678 9012", false, true},      // a VPN address
        {"100.100.7.1:4455", "1234-5678-9012", false, true}, // with a port, the code grouped with dashes
        {"fd7a:115c:a1e0::53", "123456789012", false, true},
        {"studio.tail1234.ts.net", "1234 5678 9012", false, true},
        {"100.128.0.1", "1234 5678 9012", true, false},     // outside 100.64.0.0/10
        {"192.168.1.20", "1234 5678 9012", true, false},    // a home network's address
        {"Studio", "1234 5678 9012", true, false},          // a name
        {"tail1234.ts.net", "1234 5678 9012", true, false}, // three labels only
        {"100.64.0.1", "1234 5678 901", false, false},      // a short code
        {"100.64.0.1", "1234 5678 9012 3", false, false},
        {"100.64.0.1", "1234.5678.9012", false, false},     // dots are no grouping
        {"", "1234 5678 9012", false, false},
    };
    for (const auto& c : cases) {
        fill("tovi.guide.address", c.address);
        fill("tovi.guide.code", c.code);
        EXPECT_EQ(app->item("tovi.guide.addressHint") != nullptr, c.hint) << c.address;
        EXPECT_EQ(enabled("tovi.guide.pair"), c.pairs) << c.address << " / " << c.code;
    }
    fill("tovi.guide.address", "192.168.1.20");
    fill("tovi.guide.code", "1234 5678 9012");
    app->shot("guide-pair-hint-light.png");
    app->setDark(true);
    app->shot("guide-pair-hint-dark.png");
}

TEST_F(ConnectSheetsDisplay, TheAboutSheetOpensFromTheHeaderAndTheFooterAndItsLinksGoToTheDesktop) {
    ASSERT_TRUE(app->shows("connectFooter"));
    ASSERT_TRUE(app->click("tovi.help"));
    ASSERT_TRUE(app->shows("aboutSheet"));
    app->shot("about-light.png");
    app->setDark(true);
    app->shot("about-dark.png");
    app->setDark(false);
    for (const char* link : {"aboutDownload", "aboutSupportPage", "aboutPrivacy", "aboutReport", "aboutApache"})
        ASSERT_TRUE(press(link)) << link;
    EXPECT_EQ(opened, (std::vector<QUrl>{OrrelLinks::download(), OrrelLinks::support(), OrrelLinks::privacy(),
                                         OrrelLinks::supportEmail(), OrrelLinks::licence()}));
    EXPECT_EQ(opened[3].toString(QUrl::FullyEncoded), "mailto:" + OrrelLinks::supportAddress() + "?subject=Velnor%20Tovi");

    EXPECT_FALSE(app->item("legalNOTICE")) << "the notices start closed";
    ASSERT_TRUE(press("aboutLegal"));
    ASSERT_TRUE(app->shows("legalNOTICE"));
    EXPECT_TRUE(text("legalNOTICE").contains("FFmpeg"));
    EXPECT_TRUE(text("legalLICENSE").contains("Apache License"));
    app->shot("about-legal-light.png");
    ASSERT_TRUE(press("aboutLegal"));
    EXPECT_TRUE(app->gone("legalNOTICE"));
    // Closed again, the licence link follows right below it, in view.
    auto* apache = app->item("aboutApache");
    auto* toggle = app->item("aboutLegal");
    ASSERT_TRUE(apache && toggle);
    EXPECT_TRUE(waitFor([&] { return apache->mapToScene(QPointF(0, 0)).y() - toggle->mapToScene(QPointF(0, toggle->height())).y() < 40; }))
        << apache->mapToScene(QPointF(0, 0)).y() - toggle->mapToScene(QPointF(0, toggle->height())).y();
    EXPECT_LT(apache->mapToScene(QPointF(0, apache->height())).y(), app->window()->height());

    ASSERT_TRUE(press("aboutDone"));
    ASSERT_TRUE(app->gone("aboutSheet"));
    ASSERT_TRUE(app->click("tovi.about"));
    EXPECT_TRUE(app->shows("aboutSheet"));
}

TEST_F(ConnectSheetsDisplay, TheTipJarShowsEachStateOfTheStore) {
    ASSERT_TRUE(app->click("tovi.about"));
    ASSERT_TRUE(press("aboutSupport"));
    ASSERT_TRUE(app->shows("supportSheet"));
    // The first fetch runs: its progress, no products.
    ASSERT_EQ(store->fetches.size(), 1u);
    EXPECT_TRUE(app->shows("supportLoading"));
    EXPECT_FALSE(app->item("app.velnor.tovi.tip.small"));
    // Two of the three: their buttons and the retry.
    auto two = testing::TestStore::tips();
    two.erase(two.begin());
    store->answerFetch(two);
    ASSERT_TRUE(app->shows("app.velnor.tovi.tip.small"));
    EXPECT_FALSE(app->item("app.velnor.tovi.tip.large"));
    ASSERT_TRUE(app->shows("supportLoadError"));
    app->shot("tipjar-short-light.png");
    ASSERT_TRUE(press("supportRetry"));
    store->answerFetch(testing::TestStore::tips());
    ASSERT_TRUE(app->shows("app.velnor.tovi.tip.large"));
    EXPECT_TRUE(app->gone("supportLoadError"));
    // A purchase: everything but "完成" waits for it.
    ASSERT_TRUE(press("app.velnor.tovi.tip.medium"));
    ASSERT_EQ(store->purchases.size(), 1u);
    EXPECT_EQ(store->purchases.front().first.id, "app.velnor.tovi.tip.medium");
    EXPECT_TRUE(app->shows("supportPurchasing"));
    EXPECT_FALSE(enabled("app.velnor.tovi.tip.small"));
    EXPECT_TRUE(enabled("supportDone"));
    app->shot("tipjar-purchasing-light.png");
    store->answerPurchase(store::PurchaseResult{store::Success{testing::TestStore::sale(41, "app.velnor.tovi.tip.medium")}});
    ASSERT_TRUE(app->shows("supportMessage"));
    EXPECT_EQ(text("supportMessageText"), ToviSupportStore::Texts::thanks);
    EXPECT_TRUE(enabled("app.velnor.tovi.tip.small"));
    app->setDark(true);
    app->shot("tipjar-thanks-dark.png");
    app->setDark(false);
    // Failed and cancelled purchases, in this platform's words.
    ASSERT_TRUE(press("app.velnor.tovi.tip.small"));
    EXPECT_TRUE(app->gone("supportMessage")) << "a new purchase clears the line";
    store->answerPurchase(store::PurchaseError{false, "network"});
    ASSERT_TRUE(app->shows("supportMessage"));
    EXPECT_EQ(text("supportMessageText"), "購買未完成，請稍後再試。若商店已扣款，重新開啟 Tovi 後會自動確認。");
    ASSERT_TRUE(press("app.velnor.tovi.tip.small"));
    store->answerPurchase(store::PurchaseError{true, "cancelled"});
    EXPECT_TRUE(waitFor([&] { return text("supportMessageText") == ToviSupportStore::Texts::cancelled; }));

    // Closed and opened again, where no store exists: nothing to buy or retry.
    ASSERT_TRUE(press("supportDone"));
    ASSERT_TRUE(app->gone("supportSheet"));
    EXPECT_TRUE(app->shows("aboutSheet")) << "the about sheet stays";
    ASSERT_TRUE(press("aboutSupport"));
    ASSERT_EQ(store->fetches.size(), 1u);
    store->answerFetch(store::NoStore{});
    ASSERT_TRUE(app->shows("supportUnavailable"));
    EXPECT_FALSE(app->item("supportRetry"));
    EXPECT_TRUE(app->shows("supportMessage")) << "the last line stays until a new purchase";
    app->shot("tipjar-unavailable-light.png");
    app->setDark(true);
    app->shot("tipjar-unavailable-dark.png");
}

TEST_F(ConnectSheetsDisplay, TheCodePanelTurnsAPastedPairingLinkIntoAPairing) {
    testing::Program host({"--listen", "127.0.0.1:0", "--no-bonjour", "--size", "640x400", "--fps", "15",
                           "--state", (folder / "host").string()});
    const auto found = host.await(std::regex(R"(pairing link: (\S+))"));
    ASSERT_TRUE(found);
    const QString link = QString::fromStdString((*found)[1].str());

    ASSERT_TRUE(app->click("tovi.addMac"));
    ASSERT_TRUE(app->shows("addMacCard"));
    ASSERT_TRUE(app->click("addPathToggle"));
    ASSERT_TRUE(app->shows("codeScanner"));
    EXPECT_FALSE(app->item("addressField"));
    EXPECT_EQ(text("codeScanner.line"), "貼上 Mac 的配對連結，或改為輸入配對碼");
    // Text that is no pairing link: the not-ours line, for two seconds.
    QGuiApplication::clipboard()->setText("https://example.com/not-a-code");
    ASSERT_TRUE(app->click("codeScanner.paste"));
    EXPECT_EQ(text("codeScanner.line"), "這不是 Velnor Tovi 的配對碼。");
    EXPECT_EQ(app->session().pairingKind(), "idle");
    app->shot("code-panel-light.png");
    app->setDark(true);
    app->shot("code-panel-dark.png");
    app->setDark(false);
    EXPECT_TRUE(waitFor([&] { return text("codeScanner.line") != "這不是 Velnor Tovi 的配對碼。"; }, 4000));

    // The Mac's link, pasted with the keyboard: the pairing runs and the Mac connects.
    QGuiApplication::clipboard()->setText(link);
    ASSERT_TRUE(app->click("codeScanner.box"));
    QTest::keyClick(app->window(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return app->session().connected(); }, 20'000)) << app->session().statusText().toStdString();
    EXPECT_EQ(app->session().content(), "stream");
    // The connect screen spoke its status lines as published, never the idle search lines.
    const std::vector<QString> spoken(Announcer::posted().begin(), Announcer::posted().end());
    EXPECT_FALSE(spoken.empty());
    for (const auto& line : spoken) {
        EXPECT_NE(line, "Looking for Macs on this network");
        EXPECT_NE(line, "Looking for Macs on this network and nearby");
    }

    // Over the running stream, the pairing overlay offers the same panel.
    QMetaObject::invokeMethod(app->session().screenModel(), "openPairingOverlay");
    ASSERT_TRUE(app->shows("overlayCodeField"));
    ASSERT_TRUE(app->click("overlayPathToggle"));
    ASSERT_TRUE(app->shows("codeScanner"));
    EXPECT_FALSE(app->item("overlayCodeField"));
    app->shot("overlay-code-panel-dark.png");
}

} // namespace
} // namespace tovi
