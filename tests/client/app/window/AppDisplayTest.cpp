// The program's windows as a person meets them, on a display against the reference host: a
// pairing link opened at start shows its confirmation; one click pairs and the live picture
// follows, its bar comes back from the corner toggle and a click and a key on it reach the Mac;
// a second window pairs nothing away from the first; after a new start the Mac is still
// saved and its row dials pinned to the saved key; view-only shows the picture under its header.
// Each screen is saved to build/screenshots/ for review.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "AppUnderTest.h"
#include "AppWindows.h"
#include "ToviAppLockController.h"
#include "ToviStyle.h"
#include "WindowSession.h"
#include "connect/KeyStore.h"
#include "connect/SavedMacs.h"
#include "connect/store/SavedMacStore.h"
#include "input/surfaces/InputOverlay.h"
#include "session/StreamClient.h"
#include "support/HostRecord.h"
#include "support/Program.h"
#include "testing/QuickItems.h"
#include "tovi/core/Base64URL.h"
#include "tovi/identity/MacID.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::findItem;
using testing::waitFor;

// How many of the picture's sampled pixels differ between two grabs: the host's square moves.
int changedPixels(const QImage& a, const QImage& b) {
    int changed = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); y += 4)
        for (int x = 0; x < std::min(a.width(), b.width()); x += 4)
            if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
    return changed;
}

struct AppDisplay : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-app-display-" + std::to_string(::getpid()));
    std::filesystem::path shots = std::filesystem::path(TOVI_BINARY_DIR) / "screenshots";
    std::unique_ptr<testing::Program> host;
    std::string link, macID, pairingCode;
    std::uint16_t port = 0;
    Bytes hostKey;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<SavedMacStore> store;
    std::unique_ptr<AppWindows> windows;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(shots);
        static int argc = 1;
        static char name[] = "app_AppDisplayTest";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        static const bool styled = [] {
            QQuickStyle::setStyle("Basic");
            return true;
        }();
        (void)styled;
        ToviStyle::registerFont();
    }
    void TearDown() override {
        windows.reset();
        store.reset();
        app.reset();
        host.reset();
        std::filesystem::remove_all(folder);
    }

    // The reference host, with the test's own options after the common ones.
    void startHost(std::vector<std::string> extra = {}, const std::string& listen = "127.0.0.1:0") {
        std::vector<std::string> arguments{"--listen", listen, "--no-bonjour", "--size", "640x400", "--fps", "15",
                                           "--state", (folder / "host").string(), "--record", (folder / "host.jsonl").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        host = std::make_unique<testing::Program>(arguments);
        const auto listening = host->await(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
        const auto key = host->await(std::regex(R"(host key: ([A-Za-z0-9_-]{43}))"));
        const auto code = host->await(std::regex(R"(pairing code: (\d{4} \d{4} \d{4}))"));
        const auto found = host->await(std::regex(R"(pairing link: (\S+))"));
        ASSERT_TRUE(listening && key && code && found);
        port = static_cast<std::uint16_t>(std::stoi((*listening)[1].str()));
        hostKey = *Base64URL::decode((*key)[1].str());
        macID = MacID::make(hostKey);
        pairingCode = (*code)[1].str();
        link = (*found)[1].str();
    }
    std::vector<std::string> recordedKinds() const { return testing::recordedKinds((folder / "host.jsonl").string()); }
    // The host saved as a Mac whose place is its loopback address; the id of its away row.
    QString saveHostMac() {
        SavedMac mac;
        mac.macID = macID;
        mac.fingerprint = Base64URL::encode(hostKey);
        mac.name = "Studio";
        mac.recognitionKey = Base64URL::encode(Bytes(32, 7));
        mac.remotePort = port;
        mac.typedAddresses = std::vector<MacAddress>{MacAddress{"127.0.0.1", std::int64_t{port}, std::string(MacAddress::lan), ""}};
        store->updateSavedMacs([&](const std::vector<SavedMac>& list) { return std::optional(SavedMacs::adding(mac, list)); });
        return "remote:" + QString::fromStdString(macID);
    }

    // A start of the program over this test's settings and device key.
    void start() {
        windows.reset();
        store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
        const auto settings = (folder / "settings.conf").string();
        // The lock switch is read from this test's settings, never from the user's own.
        ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
        windows = testing::programWindows(*store, folder, "Display Computer");
        ASSERT_TRUE(windows->newWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows->window(windows->count() - 1)));
    }
    QQuickWindow* window(std::size_t i = 0) const { return windows->window(i); }
    WindowSession& session(std::size_t i = 0) const { return *windows->session(i); }

    void click(const QString& name, std::size_t i = 0, Qt::MouseButton button = Qt::LeftButton) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitFor([&] { return (item = findItem(window(i)->contentItem(), name)) != nullptr; })) << name.toStdString();
        const auto centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window(i), button, {}, centre);
    }
    bool shows(const QString& name, std::size_t i = 0) {
        return waitFor([&] { return findItem(window(i)->contentItem(), name) != nullptr; });
    }
    QImage shot(const std::string& file, std::size_t i = 0) {
        QTest::qWait(300);
        const auto image = window(i)->grabWindow();
        image.save(QString::fromStdString((shots / file).string()));
        return image;
    }
    // A visible control showing that text (a menu's row, a menu-bar title).
    static QQuickItem* findText(QQuickItem* item, const QString& text) {
        if (!item || !item->isVisible()) return nullptr;
        if (item->property("text").toString() == text && item->inherits("QQuickAbstractButton")) return item;
        for (auto* child : item->childItems())
            if (auto* found = findText(child, text)) return found;
        return nullptr;
    }
    void clickText(const QString& text, QQuickItem* under = nullptr) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitFor([&] { return (item = findText(under ? under : window()->contentItem(), text)) != nullptr; }))
            << text.toStdString();
        QTest::mouseClick(window(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    bool livePicture(std::size_t i = 0) {
        if (!waitFor([&] { return session(i).client().videoSize().width() > 0; })) return false;
        QTest::qWait(800);
        const auto first = window(i)->grabWindow();
        QTest::qWait(700);
        return changedPixels(first, window(i)->grabWindow()) > 20;
    }
};

TEST_F(AppDisplay, PairByTheOpenedLinkSeeThePictureThenStartAgainWithTheMacStillSaved) {
    startHost();
    start();
    EXPECT_EQ(session().content(), "connect");
    shot("app-connect-empty.png");
    windows->open(QUrl(QString::fromStdString(link)));
    ASSERT_TRUE(shows("linkConfirmation")) << "an opened link asks first";
    shot("app-link-confirmation.png");
    EXPECT_EQ(store->savedMacs().size(), 0u) << "nothing is paired before the click";

    click("linkPair");
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString()
                                                                          << " / " << session().pairingText().toStdString();
    EXPECT_TRUE(host->await(std::regex("paired with Display Computer by qr")));
    ASSERT_EQ(store->savedMacs().size(), 1u);
    EXPECT_EQ(store->savedMacs()[0].macID, macID);
    EXPECT_TRUE(shows("streamScreen"));
    EXPECT_TRUE(livePicture()) << "the host's square moves";
    shot("app-stream.png");
    EXPECT_TRUE(waitFor([&] {
        const auto kinds = recordedKinds();
        return std::find(kinds.begin(), kinds.end(), "clientStats") != kinds.end();
    })) << "the window reports its link statistics to the Mac";

    // The whole Mac screen is shown with the bar put away; its corner toggle brings it back.
    ASSERT_TRUE(waitFor([&] { return session().client().active() == StreamSource::desktop(); }));
    EXPECT_EQ(findItem(window()->contentItem(), "topBar"), nullptr);
    click("barToggle");
    ASSERT_TRUE(shows("topBar"));
    EXPECT_TRUE(shows("desktopButton"));
    shot("app-stream-bar.png");
    // A click and a key on the picture reach the Mac at the picture's place.
    auto* overlay = findItem(window()->contentItem(), "inputOverlay");
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(waitFor([&] { return overlay->hasActiveFocus(); }));
    const auto inputs = [&] {
        std::vector<nlohmann::json> out;
        for (const auto& line : testing::hostRecord((folder / "host.jsonl").string()))
            if (line.value("kind", "") == "input") out.push_back(line["payload"]);
        return out;
    };
    const auto picture = static_cast<InputOverlay*>(overlay)->videoRect();
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      overlay->mapToScene(picture.topLeft() + QPointF(picture.width() / 4, picture.height() / 2)).toPoint());
    QTest::keyClick(window(), Qt::Key_K);
    const auto leftDown = nlohmann::json::parse(R"({"pointer":{"_0":"leftDown","x":0.25,"y":0.5}})");
    const auto typed = nlohmann::json::parse(R"({"text":{"_0":"k"}})");
    EXPECT_TRUE(waitFor([&] {
        const auto sent = inputs();
        const auto down = std::find_if(sent.begin(), sent.end(), [&](const auto& e) {
            return e.contains("pointer") && e["pointer"]["_0"] == "leftDown" &&
                   std::abs(e["pointer"]["x"].template get<double>() - 0.25) < 0.005 &&
                   std::abs(e["pointer"]["y"].template get<double>() - 0.5) < 0.005;
        });
        return down != sent.end() && std::find(down, sent.end(), typed) != sent.end();
    })) << "expected " << leftDown.dump() << " then " << typed.dump();

    // The pairing overlay over the stream asks the session's Mac, on a pairing connection pinned to
    // its key, to show a code; Esc takes the overlay away and withdraws the code it showed.
    window()->setProperty("pairingOverlay", true);
    ASSERT_TRUE(shows("pairingOverlay"));
    EXPECT_TRUE(host->await(std::regex("pairing by ask refused: shown")));
    EXPECT_TRUE(waitFor([&] { return session().overlayAskLine().endsWith(" is showing a code now."); }))
        << session().overlayAskLine().toStdString();
    shot("app-pairing-overlay.png");
    // Esc closes the overlay even while the picture holds the keyboard, and never reaches the Mac.
    overlay->forceActiveFocus();
    ASSERT_TRUE(waitFor([&] { return overlay->hasActiveFocus(); }));
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return findItem(window()->contentItem(), "pairingOverlay") == nullptr; }));
    EXPECT_TRUE(host->await(std::regex("pairing by cancel refused: stopped"))) << "the shown code is withdrawn";
    const auto kinds = recordedKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "pairingWanted"), 0) << "a session with a known key asks the Mac directly";
    EXPECT_FALSE(window()->property("pairingOverlay").toBool());
    EXPECT_TRUE(session().connected());
    const auto escape = nlohmann::json::parse(R"({"key":{"down":true,"hidUsage":41,"modifiers":0}})");
    const auto sentInputs = inputs();
    EXPECT_EQ(std::find(sentInputs.begin(), sentInputs.end(), escape), sentInputs.end()) << "Esc stayed on this computer";

    // A second window: its own session, on the connect screen, with the saved Mac listed.
    ASSERT_TRUE(windows->newWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window(1)));
    const QString row = "deviceRow:remote:" + QString::fromStdString(macID);
    ASSERT_TRUE(shows(row, 1));
    EXPECT_EQ(session(1).content(), "connect");
    EXPECT_EQ(session(1).pairingKind(), "idle");
    EXPECT_TRUE(session(0).connected()) << "the second window takes nothing from the first";
    shot("app-connect-saved.png", 1);

    // A new start: the Mac is still saved and its row dials pinned to the saved key.
    start();
    ASSERT_EQ(windows->count(), 1u);
    ASSERT_EQ(store->savedMacs().size(), 1u);
    ASSERT_TRUE(shows(row));

    // The row's menu, and a nickname given through it.
    click(row, 0, Qt::RightButton);
    auto menuOpen = [&] {
        auto* rowItem = findItem(window()->contentItem(), row);
        auto* menu = rowItem ? rowItem->findChild<QObject*>("deviceMenu") : nullptr;
        return menu && menu->property("opened").toBool() ? menu : nullptr;
    };
    ASSERT_TRUE(waitFor(menuOpen));
    shot("app-device-menu.png");
    QMetaObject::invokeMethod(menuOpen(), "close");
    EXPECT_TRUE(waitFor([&] { return !menuOpen(); }));
    session().renameMac(QString::fromStdString(macID), "  Office\t");
    EXPECT_TRUE(waitFor([&] { return session().macRows().value(0).toMap().value("name") == "Office"; }));
    EXPECT_EQ(windows->session(0)->shownName(QString::fromStdString(macID)), "Office");

    click(row);
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 20'000)) << session().statusText().toStdString();
    EXPECT_TRUE(livePicture());

    // View-only: the next session shows the picture under its header.
    session().disconnect();
    ASSERT_TRUE(shows("connectScreen"));
    click("viewOnlySwitch");
    EXPECT_TRUE(session().viewOnly());
    ASSERT_TRUE(shows(row));
    click(row);
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 20'000));
    ASSERT_TRUE(shows("viewOnlyScreen"));
    EXPECT_TRUE(livePicture());
    shot("app-view-only.png");
    click("endViewing");
    EXPECT_TRUE(waitFor([&] { return !session().connected(); }));
    EXPECT_TRUE(shows("connectScreen"));
}

TEST_F(AppDisplay, PairFromTheOverlayWhileThePictureKeepsRunning) {
    // A Mac with an open door streams to a device it never paired with.
    startHost({"--open-door"});
    start();
    session().client().connect(net::Endpoint{"127.0.0.1", port}, "Studio", false, std::nullopt, std::nullopt,
                               DiscoveryPolicy::HomeTrust::open(), HomeRow{"network:Studio", false, {}, true});
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 20'000)) << session().statusText().toStdString();
    ASSERT_TRUE(shows("streamScreen"));
    ASSERT_TRUE(livePicture());
    EXPECT_TRUE(store->savedMacs().empty());

    window()->setProperty("pairingOverlay", true);
    ASSERT_TRUE(shows("pairingOverlay"));
    ASSERT_TRUE(waitFor([&] { return session().overlayAskLine().endsWith(" is showing a code now."); }))
        << session().overlayAskLine().toStdString();
    auto* field = findItem(window()->contentItem(), "overlayCodeField");
    ASSERT_TRUE(field);
    field->setProperty("text", QString::fromStdString(pairingCode));
    shot("app-pairing-overlay-code.png");
    click("overlayPair");

    ASSERT_TRUE(waitFor([&] { return store->savedMacs().size() == 1; }, 20'000)) << session().pairingText().toStdString();
    ASSERT_TRUE(shows("overlayPaired"));
    shot("app-pairing-overlay-paired.png");
    EXPECT_TRUE(host->await(std::regex("paired with Display Computer by code")));
    EXPECT_EQ(store->savedMacs()[0].macID, macID);
    EXPECT_TRUE(waitFor([&] { return findItem(window()->contentItem(), "pairingOverlay") == nullptr; }, 5'000))
        << "the overlay closes itself after success";
    EXPECT_EQ(session().pairingKind(), "idle");

    // The same session runs on, now bound to the saved Mac and its key; nothing was dialled again.
    EXPECT_TRUE(session().connected());
    EXPECT_TRUE(livePicture()) << "the picture kept running";
    const auto& running = session().client().session();
    ASSERT_TRUE(running && running->home);
    EXPECT_EQ(running->macID, macID);
    const auto* saved = std::get_if<DiscoveryPolicy::HomeTrust::Saved>(&running->home->value);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pin, hostKey);
    const auto kinds = recordedKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "hello"), 1) << "one session connection throughout";
}

TEST_F(AppDisplay, FilesOnlyPanelSendsAFileToTheMacAndTakesOneFromIt) {
    const auto offered = folder / "from-mac.txt";
    std::filesystem::create_directories(folder);
    std::ofstream(offered) << "sent by the Mac";
    startHost({"--open-door", "--offer", offered.string()});
    start();
    const QString row = "deviceRow:" + saveHostMac();
    ASSERT_TRUE(shows(row));
    const auto entries = session().menuFor(row.mid(QString("deviceRow:").size()));
    ASSERT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QVariant& e) {
        return e.toMap().value("action") == "files" && e.toMap().value("title") == "僅傳送檔案";
    }));
    session().menuAction(row.mid(QString("deviceRow:").size()), "files", "");

    ASSERT_TRUE(shows("filesOnlyPanel")) << session().statusText().toStdString();
    EXPECT_EQ(session().content(), "filesOnly");
    EXPECT_EQ(session().statusText(), "已連線傳檔");
    auto* files = session().filePanel();
    // The Mac's offer first: the panel offers to take it.
    ASSERT_TRUE(waitFor([&] { return files->property("phase").toString() == "offered"; }, 10'000));
    ASSERT_TRUE(shows("acceptOffer"));
    shot("app-files-only-offer.png");
    const auto inbox = folder / "inbox";
    std::filesystem::create_directories(inbox);
    QMetaObject::invokeMethod(files, "beginAccept");
    QMetaObject::invokeMethod(files, "acceptInto", Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(inbox.string()))));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(inbox / "from-mac.txt"); }, 10'000));
    ASSERT_TRUE(waitFor([&] { return files->property("phase").toString() == "idle"; }));

    // Then one file to the Mac, as the file picker hands it over.
    const auto report = folder / "report.txt";
    std::ofstream(report) << "one file for the Mac\n";
    ASSERT_TRUE(shows("sendFiles"));
    QMetaObject::invokeMethod(files, "offer",
                              Q_ARG(QList<QUrl>, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(report.string()))}));
    const auto arrived = folder / "host" / "received" / "report.txt";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(arrived); }, 10'000));
    ASSERT_TRUE(waitFor([&] { return files->property("phase").toString() == "idle"; }));
    shot("app-files-only.png");
    auto kinds = recordedKinds();
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    std::erase_if(kinds, [](const std::string& kind) { return kind == "hello" || kind == "ping"; });
    EXPECT_EQ(kinds, std::vector<std::string>{"toviFile"}) << "nothing but the file channel reached the Mac";

    click("endFiles");
    EXPECT_TRUE(shows("connectScreen"));
    EXPECT_FALSE(session().client().reconnectRecord().has_value());
}

TEST_F(AppDisplay, AUsersDialOrForgettingDropsTheKeptReDialBeforeItActs) {
    startHost({"--open-door"});
    start();
    const QString rowID = saveHostMac();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    // Each entry meets a session that ended with its host, so the client keeps a re-dial; the
    // shortcut file's prompt dials as an entry does.
    const auto shortcut = folder / "Studio.velnortovi";
    std::ofstream(shortcut) << macID;
    for (const char* action : {"files", "connectRemotely", "shortcut", "forget"}) {
        if (!host) startHost({"--open-door"}, listen);
        click("deviceRow:" + rowID);
        ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << action << ": " << session().statusText().toStdString();
        host.reset();
        ASSERT_TRUE(waitFor([&] { return !session().connected() && session().client().reconnectRecord(); }, 15'000)) << action;
        if (std::string(action) == "shortcut") {
            session().handleOpenURL(QUrl::fromLocalFile(QString::fromStdString(shortcut.string())));
            ASSERT_TRUE(session().shortcutDials()) << session().shortcutMessage().toStdString();
            session().dialShortcut();
        } else {
            session().menuAction(rowID, action, "");
        }
        EXPECT_FALSE(session().client().reconnectRecord()) << action << ": an older automatic re-dial could overtake it";
    }
    EXPECT_TRUE(store->savedMacs().empty());
}

TEST_F(AppDisplay, TheMacsMenusOpenFromTheMenuButtonAndFromTheMenuBar) {
    startHost();
    start();
    windows->open(QUrl(QString::fromStdString(link)));
    click("linkPair");
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
    // The whole Mac screen is shown: bring the bar back over it.
    ASSERT_TRUE(waitFor([&] { return session().screenModel()->property("activeKind") == "desktop"; }));
    QTest::qWait(300);
    click("barToggle");
    ASSERT_TRUE(shows("macMenuButton")) << "the host's menus arrive with the first window list";
    const auto record = (folder / "host.jsonl").string();
    auto pressed = [&](const std::string& id) {
        return waitFor([&] {
            for (const auto& line : testing::hostRecord(record))
                if (line.value("kind", "") == "pressMenuItem" && line["payload"].value("id", "") == id) return true;
            return false;
        });
    };

    // The pop-up: the Mac's top-level menus, each fetched when it opens. The bar slides and fades
    // in first; a click during that lands where the button is not yet.
    QTest::qWait(500);
    click("macMenuButton");
    auto* popup = findItem(window()->contentItem(), "macMenuButton")->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(waitFor([&] { return popup->property("opened").toBool(); }));
    auto* rows = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(waitFor([&] { return findText(rows, "Edit") != nullptr; }));
    shot("app-mac-menu-popup.png");
    clickText("File", rows);
    ASSERT_TRUE(shows("macMenuEntry:New")) << "the File menu's rows came from the host";
    shot("app-mac-menu-button.png");
    click("macMenuEntry:New");
    EXPECT_TRUE(pressed("2.1")) << "choosing an item sends its id";

    // The window's menu bar: the program's menu, then the Mac's.
    auto* bar = findItem(window()->contentItem(), "menuBar");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitFor([&] { return findText(bar, "Edit") != nullptr; }));
    EXPECT_NE(findText(bar, "Velnor Tovi"), nullptr);
    clickText("Edit", bar);
    ASSERT_TRUE(shows("macMenuEntry:Copy"));
    shot("app-mac-menu-bar.png");
    click("macMenuEntry:Copy");
    EXPECT_TRUE(pressed("3.3"));

    // A tall window: the tablet halves carry the button in their window bar.
    window()->resize(768, 1024);
    ASSERT_TRUE(shows("portraitScreen"));
    EXPECT_TRUE(shows("macMenuButton"));
    shot("app-mac-menu-portrait.png");

    // A second window: no menu bar carries the Mac's menus, the button still does.
    ASSERT_TRUE(windows->newWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window(1)));
    EXPECT_TRUE(waitFor([&] { return findText(bar, "Edit") == nullptr; }));
    EXPECT_TRUE(shows("macMenuButton"));
}

TEST_F(AppDisplay, TypedPairingProblemsStandBesideTheirFields) {
    startHost();
    start();
    click("tovi.addMac");
    ASSERT_TRUE(shows("addMacCard"));
    click("pairButton");
    ASSERT_TRUE(shows("problemLine"));
    EXPECT_EQ(session().pairingKind(), "failed");
    EXPECT_EQ(session().problemGroup(), "address");
    shot("app-add-mac-problem.png");
    click("addCancel");
    EXPECT_TRUE(shows("welcomeCard"));
    EXPECT_EQ(session().pairingKind(), "idle");
}

} // namespace
} // namespace tovi
