// The program's contents besides pairing, on a display against the reference host: view-only takes
// no input and its tools act on the session; the files-only panel sends and takes files; a person's
// own dial or forgetting drops the kept re-dial; the Mac's menus open from the menu button and the
// menu bar. Screens go to build/screenshots/.

#include "AppDisplayFixture.h"

#include <qpa/qwindowsysteminterface.h>
#include <QSettings>


Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

// An object that is not an item (a dialog, a timer) by name, among the objects of the shown items.
QObject* findObject(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (auto* found = item->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return found;
    for (auto* child : item->childItems())
        if (auto* found = findObject(child, name)) return found;
    return nullptr;
}

TEST_F(AppDisplay, ViewOnlyTakesNoInputAndItsToolsActOnTheSession) {
    startHost({"--open-door"});
    start();
    session().setViewOnly(true);
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(shows("viewOnlyScreen"));
    ASSERT_TRUE(livePicture());

    // A click and a key on the picture reach neither it nor the Mac.
    auto* picture = findItem(window()->contentItem(), "viewOnlyPicture");
    ASSERT_TRUE(picture);
    QTest::mouseClick(window(), Qt::LeftButton, {}, picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2)).toPoint());
    QTest::keyClick(window(), Qt::Key_K);

    // The tools menu: the two switches, and the Mac's sound once it is offered.
    ASSERT_TRUE(waitFor([&] { return session().services().sound->hostSharesAudio(); }));
    auto* menu = findItem(window()->contentItem(), "toolsMenuButton")->findChild<QObject*>("toolsMenu");
    ASSERT_TRUE(menu);
    auto rows = [&] { return menu->property("contentItem").value<QQuickItem*>(); };
    click("toolsMenuButton");
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    ASSERT_TRUE(waitFor([&] { return findText(rows(), "播放 Mac 聲音") != nullptr; }));
    EXPECT_NE(findText(rows(), "顯示即時連線資訊"), nullptr);
    EXPECT_EQ(findText(rows(), "靜音"), nullptr);
    EXPECT_NE(findText(rows(), "色彩模式…"), nullptr) << "the Mac offers HDR and motion colour: the colour modes";
    EXPECT_TRUE(shows("displayMenuButton")) << "two displays: the display menu in the header";
    shot("app-view-only-tools.png");
    clickText("以原始像素顯示（1:1）", rows());
    EXPECT_TRUE(waitFor([&] { return session().actualPixels(); }));
    auto* canvas = picture->findChild<QQuickItem*>("videoCanvas");
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(canvas->property("actualPixels").toBool()) << "the picture is shown 1:1";

    click("toolsMenuButton");
    ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
    clickText("播放 Mac 聲音", rows());
    EXPECT_TRUE(waitFor([&] {
        const auto kinds = recordedKinds();
        return std::find(kinds.begin(), kinds.end(), "toviAudioState") != kinds.end();
    })) << "choosing the sound asks the Mac for it";

    const auto kinds = recordedKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "input"), 0) << "nothing done on the picture reached the Mac";
    click("endViewing");
    EXPECT_TRUE(waitFor([&] { return !session().connected(); }));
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

    // The pickers open as a person opens them, and close again without sending anything.
    for (const char* button : {"sendFiles", "sendFolder"}) {
        click(button);
        const QString name = QString(button) == "sendFiles" ? "filePicker" : "folderPicker";
        QObject* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            dialog = findObject(window()->contentItem(), name);
            return dialog && dialog->property("visible").toBool();
        })) << button;
        shot(std::string("app-files-only-") + button + ".png");
        QMetaObject::invokeMethod(dialog, "reject");
        ASSERT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); })) << button;
        EXPECT_EQ(files->property("phase").toString(), "idle");
    }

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

    // A folder, with what lies inside it.
    const auto album = folder / "album";
    std::filesystem::create_directories(album / "inner");
    std::ofstream(album / "a.txt") << "first";
    std::ofstream(album / "inner" / "b.txt") << "second";
    QMetaObject::invokeMethod(files, "offer", Q_ARG(QList<QUrl>, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(album.string()))}));
    const auto received = folder / "host" / "received";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(received / "album" / "inner" / "b.txt"); }, 10'000));
    ASSERT_TRUE(waitFor([&] { return files->property("phase").toString() == "idle"; }));
    std::ifstream inner(received / "album" / "inner" / "b.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(inner), {}), "second");

    // A large file, cancelled while it moves: the panel says so and offers to send again.
    const auto large = folder / "large.bin";
    std::ofstream(large).close();
    std::filesystem::resize_file(large, 400'000'000);
    QMetaObject::invokeMethod(files, "offer", Q_ARG(QList<QUrl>, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(large.string()))}));
    ASSERT_TRUE(waitFor([&] { return files->property("phase").toString() == "sending"; }, 10'000)) << files->property("phase").toString().toStdString();
    ASSERT_TRUE(shows("fileProgress"));
    ASSERT_TRUE(waitFor([&] { return files->property("progress").toDouble() > 0.03; }, 10'000));
    {
        // The part done stands out from the panel behind it.
        auto* bar = findItem(window()->contentItem(), "fileProgress");
        const auto image = shot("app-files-only-progress.png");
        const auto scale = image.width() / window()->width();
        const QColor done = image.pixelColor((bar->mapToScene(QPointF(3, bar->height() / 2)) * scale).toPoint());
        const QColor behind = image.pixelColor((bar->mapToScene(QPointF(3, -8)) * scale).toPoint());
        EXPECT_GT(std::abs(done.lightness() - behind.lightness()), 80) << done.name().toStdString() << " on " << behind.name().toStdString();
    }
    click("cancelTransfer");
    ASSERT_TRUE(waitFor([&] { return files->property("phase").toString() == "idle"; }));
    EXPECT_EQ(files->property("note").toString(), "傳輸已取消");
    EXPECT_TRUE(shows("sendFiles"));
    shot("app-files-only-cancelled.png");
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

// A start without the device key keeps the saved Macs, which pin it, in the settings file: each is
// marked as no longer knowing this computer, and its row stays to pair again.
TEST_F(AppDisplay, AStartWithTheDeviceKeyGoneKeepsTheSavedMacsForPairingAgain) {
    startHost({"--open-door"});
    start();
    const QString rowID = saveHostMac();
    windows.reset();
    std::filesystem::remove(folder / "device.key");
    start();
    ASSERT_TRUE(waitFor([&] { return !store->savedMacs().empty() && store->savedMacs().front().revoked == true; }));
    EXPECT_TRUE(shows("deviceRow:" + rowID));
    const QSettings after(QString::fromStdString((folder / "settings.conf").string()), QSettings::IniFormat);
    const auto kept = SavedMacs::read(after.value(QString::fromLatin1(SavedMacStore::savedMacsKey)).toString().toStdString());
    ASSERT_EQ(kept.macs.size(), 1u);
    EXPECT_EQ(kept.macs.front().macID, macID);
    EXPECT_EQ(kept.macs.front().revoked, true);
}

TEST_F(AppDisplay, TheMacsMenusOpenFromTheMenuButtonAndFromTheMenuBar) {
    startHost();
    start();
    windows->open(QUrl(QString::fromStdString(link)));
    click("linkPair");
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
    // The whole Mac screen is shown, its bar in view.
    ASSERT_TRUE(waitFor([&] { return session().screenModel()->property("activeKind") == "desktop"; }));
    QTest::qWait(300);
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

TEST_F(AppDisplay, WhileStreamingTheChordsReachTheMacAndTheAppsCommandsStayInItsMenu) {
    startHost();
    start();
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    windows->open(QUrl(QString::fromStdString(link)));
    click("linkPair");
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 30'000)) << session().statusText().toStdString();
    auto* overlay = findItem(window()->contentItem(), "inputOverlay");
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(waitFor([&] { return overlay->hasActiveFocus(); }));

    // Ctrl+N is the Mac's: it goes there as Control-N, and no window opens here. The key comes as
    // the desktop gives it, with its scan code (evdev's N + 8) and the Control mask.
    for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWindowSystemInterface::handleExtendedKeyEvent(window(), type, Qt::Key_N, Qt::ControlModifier, 49 + 8, 'n', 0x4,
                                                       QString(QChar(0x0e)));
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    const auto controlN = nlohmann::json::parse(R"({"key":{"down":true,"hidUsage":17,"modifiers":262144}})");
    EXPECT_TRUE(waitFor([&] {
        for (const auto& line : testing::hostRecord((folder / "host.jsonl").string()))
            if (line.value("kind", "") == "input" && line["payload"] == controlN) return true;
        return false;
    })) << "Control-N reached the Mac";
    QTest::qWait(300);
    EXPECT_EQ(windows->count(), 1u);

    // The app's own menu still opens over the stream, and its "新視窗" opens a window.
    auto* bar = findItem(window()->contentItem(), "menuBar");
    ASSERT_NE(bar, nullptr);
    clickText("Velnor Tovi", bar);
    QTest::qWait(300);
    clickText("新視窗");
    ASSERT_TRUE(waitFor([&] { return windows->count() == 2u; })) << "the menu's entry opened a window";
    EXPECT_TRUE(session(0).connected());
}

} // namespace
} // namespace tovi
