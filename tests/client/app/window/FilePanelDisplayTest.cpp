// The file panel on a display against the reference host: a batch from the Mac shown as a closed
// group with folder and file icons and received whole with its progress; a cancel that leaves no
// part behind; an offer the Mac withdraws while the folder picker is open; and, in the settings
// panel of a stream, the chat both ways and a call set up and ended each way with the Mac's
// picture shown. Screens go to build/screenshots/.

#include "SettingsPanelFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleHints>

#include "screens/files/CallPanelModel.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

namespace fs = std::filesystem;

struct FilePanel : SettingsPanel {
    QObject* files() { return session().filePanel(); }
    QString phase() { return files()->property("phase").toString(); }
    fs::path inbox() {
        const auto path = folder / "inbox";
        fs::create_directories(path);
        return path;
    }
    void writeScenario(const std::string& json) { std::ofstream(folder / "scenario.json") << json; }
    // A files-only session with the host saved, as a person opens it from the Mac's row.
    void openFilesOnly(std::vector<std::string> hostOptions) {
        hostOptions.push_back("--open-door");
        startHost(hostOptions);
        start();
        const QString row = saveHostMac();
        ASSERT_TRUE(shows("deviceRow:" + row));
        session().menuAction(row, "files", "");
        ASSERT_TRUE(shows("filesOnlyPanel")) << session().statusText().toStdString();
    }
    // The folder the picker hands back for the offer the person set out to accept.
    void acceptInto(const fs::path& destination) {
        QMetaObject::invokeMethod(files(), "acceptInto",
                                  Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(destination.string()))));
    }
    // A dialog (not an item) by name, among the objects of the shown items.
    QObject* dialog(const QString& name) {
        QObject* found = nullptr;
        std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            if (!item || found || !item->isVisible()) return;
            if (auto* child = item->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) found = child;
            for (auto* child : item->childItems()) look(child);
        };
        look(window()->contentItem());
        return found;
    }
    QObject* folderPicker() { return dialog("folderPicker"); }
    // Replaces the named field's text as a person would: focus, select all, type.
    void typeInto(const QString& name, const std::filesystem::path& text) {
        ASSERT_TRUE(shows(name)) << name.toStdString();
        item(name)->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Backspace);
        for (const QChar c : QString::fromStdString(text.string()))
            QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // A click on a button that the phase just showed: the column places it when it next lays out,
    // so the click waits for a frame drawn after it became visible.
    void clickPlaced(const QString& name) {
        ASSERT_TRUE(waitFor([&] { return item(name) && item(name)->isVisible(); })) << name.toStdString();
        QSignalSpy drawn(window(), &QQuickWindow::frameSwapped);
        window()->update();
        ASSERT_TRUE(drawn.wait(5000)) << "a frame after " << name.toStdString() << " showed";
        click(name);
    }
    // A press on the button pressed last, far enough apart not to make a double click.
    void pressAgain(const QString& name) {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        clickIn(name);
    }
    std::vector<int> callFrames() {
        std::vector<int> types;
        for (const auto& payload : received("toviFile"))
            if (payload.value("kind", "") == "call" && payload.contains("callFrame")) types.push_back(payload["callFrame"].get<int>());
        return types;
    }
};

TEST_F(FilePanel, ABatchFromTheMacShowsItsGroupWithIconsAndArrivesWholeWithProgress) {
    const auto album = folder / "offered" / "album";
    fs::create_directories(album / "inner");
    std::ofstream(album / "one.txt") << "first";
    std::ofstream(album / "two.txt") << "second";
    std::ofstream(album / "inner" / "three.txt") << "third";
    const auto large = folder / "offered" / "large.bin";
    {
        std::ofstream out(large, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < 96; ++i) {
            for (std::size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<char>(i + j / 4096);
            out << block;
        }
    }
    ASSERT_NO_FATAL_FAILURE(openFilesOnly({"--offer", album.string(), "--offer", large.string()}));
    ASSERT_TRUE(waitFor([&] { return phase() == "offered"; }, 10'000)) << phase().toStdString();

    // Closed at first: the count, the accept-all button, no rows.
    ASSERT_TRUE(shows("batchGroup"));
    auto* group = item("batchGroup");
    EXPECT_FALSE(group->property("expanded").toBool());
    EXPECT_EQ(group->property("label").toString(), "本批共 2 項");
    EXPECT_EQ(item("acceptOffer")->property("text").toString(), "全部接收至…");
    EXPECT_EQ(item("batchItem:0"), nullptr);
    shot("file-panel-batch-closed.png");
    click("batchGroupLabel");
    ASSERT_TRUE(waitFor([&] { return group->property("expanded").toBool(); }));
    ASSERT_TRUE(shows("batchItem:1"));
    ASSERT_TRUE(item("batchIcon:true")) << "the folder's icon";
    ASSERT_TRUE(item("batchIcon:false")) << "the file's icon";
    EXPECT_EQ(findItem(item("batchItem:0"), "batchIcon:true")->property("kind").toString(), "folder");
    EXPECT_EQ(findItem(item("batchItem:1"), "batchIcon:false")->property("kind").toString(), "doc");
    shot("file-panel-batch-open.png");

    clickPlaced("acceptOffer");
    QObject* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = folderPicker()) && picker->property("visible").toBool(); }));
    const auto downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const auto start = QDir(downloads).exists() ? downloads : QDir::homePath();
    EXPECT_EQ(picker->property("currentFolder").toUrl().toLocalFile(), start) << "an offer's folder is looked for in downloads";
    QMetaObject::invokeMethod(picker, "reject");
    acceptInto(inbox());

    // The large item moves with its place in the batch and its progress shown.
    ASSERT_TRUE(waitFor([&] { return files()->property("name").toString() == "large.bin" && phase() == "receiving"; }, 20'000))
        << phase().toStdString();
    ASSERT_TRUE(waitFor([&] { return files()->property("progress").toDouble() > 0.05; }, 10'000));
    EXPECT_TRUE(shows("fileProgress"));
    EXPECT_EQ(item("batchPlace")->property("text").toString(), "第 2 項，共 2 項");
    shot("file-panel-batch-progress.png");

    ASSERT_TRUE(waitFor([&] { return phase() == "idle" && fs::exists(inbox() / "large.bin"); }, 30'000)) << phase().toStdString();
    EXPECT_EQ(contents(inbox() / "album" / "one.txt"), "first");
    EXPECT_EQ(contents(inbox() / "album" / "two.txt"), "second");
    EXPECT_EQ(contents(inbox() / "album" / "inner" / "three.txt"), "third");
    EXPECT_TRUE(contents(inbox() / "large.bin") == contents(large)) << "the large file arrives byte for byte";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(inbox())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"album", "large.bin"})) << "nothing else is left in the folder";
}

TEST_F(FilePanel, ACancelWhileAFileArrivesLeavesNothingBehind) {
    const auto large = folder / "offered" / "movie.bin";
    fs::create_directories(large.parent_path());
    std::ofstream(large).close();
    fs::resize_file(large, 400'000'000);
    ASSERT_NO_FATAL_FAILURE(openFilesOnly({"--offer", large.string()}));
    ASSERT_TRUE(waitFor([&] { return phase() == "offered"; }, 10'000));
    EXPECT_EQ(item("batchGroup"), nullptr) << "a single offer has no batch line";
    EXPECT_EQ(item("acceptOffer")->property("text").toString(), "接收至…");
    QMetaObject::invokeMethod(files(), "beginAccept");
    acceptInto(inbox());
    ASSERT_TRUE(waitFor([&] { return files()->property("progress").toDouble() > 0.02; }, 10'000));
    click("cancelTransfer");
    ASSERT_TRUE(waitFor([&] { return phase() == "idle"; }));
    EXPECT_EQ(files()->property("note").toString(), "傳輸已取消");
    shot("file-panel-cancelled.png");
    EXPECT_TRUE(fs::is_empty(inbox())) << "no part of the file, and no staging folder, is left";
}

TEST_F(FilePanel, AFolderChosenAfterTheMacWithdrewItsOfferIsUsedForNoOffer) {
    const auto first = folder / "offered" / "first.txt";
    const auto second = folder / "offered" / "second.txt";
    fs::create_directories(first.parent_path());
    std::ofstream(first) << "one";
    std::ofstream(second) << "two";
    // The withdrawal comes late enough for a loaded machine to have the picker open by then.
    writeScenario(R"({"from": "connection", "actions": [{"at": 8, "withdraw": true}, {"at": 9, "offer": [")" +
                  second.string() + R"("]}]})");
    ASSERT_NO_FATAL_FAILURE(openFilesOnly({"--offer", first.string(), "--scenario", (folder / "scenario.json").string()}));
    ASSERT_TRUE(waitFor([&] { return phase() == "offered"; }, 10'000));
    clickPlaced("acceptOffer");
    QObject* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = folderPicker()) && picker->property("visible").toBool(); }));

    // The Mac withdraws the offer while the picker is open; a folder picked then does nothing.
    ASSERT_TRUE(waitFor([&] { return phase() == "idle"; }, 10'000));
    EXPECT_EQ(files()->property("note").toString(), "傳輸已取消");
    acceptInto(inbox());
    EXPECT_EQ(phase(), "idle");
    // Nor is it used for the Mac's next offer, which waits for its own choice.
    ASSERT_TRUE(waitFor([&] { return phase() == "offered" && files()->property("name").toString() == "second.txt"; }, 10'000));
    acceptInto(inbox());
    QTest::qWait(500);
    EXPECT_EQ(phase(), "offered");
    EXPECT_TRUE(fs::is_empty(inbox()));
    QMetaObject::invokeMethod(picker, "reject");
    for (const auto& payload : received("toviFile"))
        EXPECT_NE(payload.value("kind", ""), "next") << "the device asked for no chunk";
}

// Where the desktop offers no folder dialog, the picker chooses the folder the person went into,
// an empty one too, and a typed path takes it there; the Mac's file lands in that folder.
TEST_F(FilePanel, TheFolderPickerChoosesTheFolderGoneInto) {
    const auto pick = folder / "pick";
    fs::create_directories(pick / "aaa first");
    fs::create_directories(pick / "inbox");
    const auto offered = folder / "offered" / "note.txt";
    fs::create_directories(offered.parent_path());
    std::ofstream(offered) << "for the chosen folder";
    ASSERT_NO_FATAL_FAILURE(openFilesOnly({"--offer", offered.string()}));
    ASSERT_TRUE(waitFor([&] { return phase() == "offered"; }, 10'000));
    clickPlaced("acceptOffer");
    QObject* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = folderPicker()) && picker->property("visible").toBool(); }));
    ASSERT_TRUE(shows("folderPath"));

    // A typed path and Return go there; its folders are listed by name.
    ASSERT_NO_FATAL_FAILURE(typeInto("folderPath", folder / "nowhere"));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(shows("folderProblem"));
    EXPECT_EQ(item("folderProblem")->property("text").toString(), "找不到這個資料夾");
    ASSERT_NO_FATAL_FAILURE(typeInto("folderPath", pick));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(shows("folderRow:aaa first"));
    ASSERT_TRUE(shows("folderRow:inbox"));
    EXPECT_EQ(item("folderProblem"), nullptr) << "the problem goes once a folder is found";

    // Into the empty folder: nothing to list, and it is the one chosen.
    click("folderRow:inbox");
    ASSERT_TRUE(shows("folderEmpty"));
    shot("file-panel-folder-picker.png");
    EXPECT_TRUE(item("folderAccept")->isEnabled());
    click("folderAccept");
    ASSERT_TRUE(waitFor([&] { return !picker->property("visible").toBool(); }));
    EXPECT_EQ(picker->property("selectedFolder").toUrl().toLocalFile(), QString::fromStdString((pick / "inbox").string()));
    ASSERT_TRUE(waitFor([&] { return fs::exists(pick / "inbox" / "note.txt"); }, 10'000)) << phase().toStdString();
    EXPECT_EQ(contents(pick / "inbox" / "note.txt"), "for the chosen folder");
    EXPECT_TRUE(fs::is_empty(pick / "aaa first"));
}

TEST_F(FilePanel, TheFilesOnlyPanelCarriesTheCallOfItsConnection) {
    ASSERT_NO_FATAL_FAILURE(openFilesOnly({}));
    ASSERT_TRUE(waitFor([&] { return item("callJoin") != nullptr; }, 10'000)) << "the call panel is there";
    auto* call = qobject_cast<CallPanelModel*>(files()->property("call").value<QObject*>());
    ASSERT_TRUE(call);
    EXPECT_EQ(item("callJoin")->property("text").toString(), "邀請語音／視訊通話");
    // This computer invites; the Mac answers over the files-only connection.
    {
        auto* scroller = item("filesOnlyScroll");
        auto* join = item("callJoin");
        const double y = join->mapToItem(scroller->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
        scroller->setProperty("contentY", std::max(0.0, std::min(y - 40, scroller->property("contentHeight").toDouble() - scroller->height())));
        QTest::qWait(200);
    }
    click("callJoin");
    ASSERT_TRUE(waitFor([&] { return call->joined(); })) << "the click reached the button";
    std::vector<int> frames;
    EXPECT_TRUE(waitFor([&] { return frames = callFrames(), std::count(frames.begin(), frames.end(), 1) == 1; }))
        << "the invitation went over the files-only connection";
    shot("files-only-call.png");
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    click("callJoin");
    EXPECT_TRUE(waitFor([&] { return !call->joined(); }));
    EXPECT_TRUE(waitFor([&] { return frames = callFrames(), std::count(frames.begin(), frames.end(), 2) == 1; })) << "and the leave";
}

// A short tall window still gives the settings panel room: the call's button scrolls wholly into
// view above the pinned disconnect bar instead of staying half under it.
// The call goes on while the window changes shape.
TEST_F(FilePanel, InAShortTallWindowTheCallButtonShowsWholeAboveTheDisconnectBar) {
    writeScenario(R"({"actions": [{"at": 1, "call": "join"}]})");
    ASSERT_NO_FATAL_FAILURE(openPanel({"--scenario", (folder / "scenario.json").string()}));
    ASSERT_TRUE(waitFor([&] { return item("settingsFilePanel") && item("settingsFilePanel")->isVisible(); }, 10'000));
    auto* call = qobject_cast<CallPanelModel*>(files()->property("call").value<QObject*>());
    ASSERT_TRUE(call);
    ASSERT_TRUE(waitFor([&] { return item("callJoin") && item("callJoin")->property("text").toString() == "接受通話"; }, 10'000));
    ASSERT_NO_FATAL_FAILURE(clickIn("callJoin"));
    ASSERT_TRUE(waitFor([&] { return call->joined(); }, 10'000));
    window()->resize(440, 560);
    ASSERT_TRUE(shows("portraitScreen"));
    ASSERT_TRUE(shows("callJoin"));
    QTest::qWait(400);
    EXPECT_TRUE(call->joined()) << "the new shape's panel carries the same call";
    EXPECT_EQ(item("callJoin")->property("text").toString(), "結束通話");
    ASSERT_NO_FATAL_FAILURE(scrollTo("callJoin"));
    auto* scroller = item("settingsScroller");
    auto* join = item("callJoin");
    auto* foot = item("settingsDisconnect");
    ASSERT_TRUE(scroller && join && foot);
    const auto seen = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
    const auto button = join->mapRectToScene(QRectF(0, 0, join->width(), join->height()));
    EXPECT_GE(seen.height(), 3 * button.height()) << "the list shows more than a sliver";
    EXPECT_GE(button.top(), seen.top() - 0.5);
    EXPECT_LE(button.bottom(), seen.bottom() + 0.5);
    EXPECT_LT(button.bottom(), foot->mapToScene(QPointF(0, 0)).y()) << "the button ends above the disconnect bar";
    EXPECT_GE(seen.bottom(), 0);
    EXPECT_LE(foot->mapToScene(QPointF(0, foot->height())).y(), 560) << "the bar stays in the window";
    shot("file-panel-settings-short-tall.png");

    // Tab walks the panel and the bar, never the rows the panel covers.
    QQuickItem* reached = nullptr;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(window(), Qt::Key_Tab);
        QTest::qWait(20);
        auto* focus = window()->activeFocusItem();
        for (const char* covered : {"keyRow", "windowStrip", "trackpad"}) {
            auto* row = item(covered);
            if (row && focus && (focus == row || row->isAncestorOf(focus))) reached = focus;
        }
    }
    EXPECT_EQ(reached, nullptr) << "Tab reached " << (reached ? reached->objectName().toStdString() : "")
                                << " under the open panel";
}

TEST_F(FilePanel, InTheSettingsPanelTheChatGoesBothWaysAndACallIsSetUpAndEndedEachWay) {
    writeScenario(R"({"actions": [{"at": 1, "chat": "Mac 這邊好"}, {"at": 2, "call": "join"}]})");
    ASSERT_NO_FATAL_FAILURE(openPanel({"--scenario", (folder / "scenario.json").string()}));
    ASSERT_TRUE(waitFor([&] { return item("settingsFilePanel") && item("settingsFilePanel")->isVisible(); }, 10'000));
    ASSERT_NO_FATAL_FAILURE(scrollTo("chatPanel"));
    auto* chat = item("chatPanel");
    ASSERT_TRUE(chat);

    // The Mac's line, then one of ours.
    ASSERT_TRUE(waitFor([&] { return chat->property("label").toString() == "會話訊息（1）"; }, 10'000));
    ASSERT_NO_FATAL_FAILURE(clickIn("chatPanelLabel"));
    ASSERT_TRUE(waitFor([&] { return chat->property("expanded").toBool(); }));
    auto* send = findItem(chat, "chatSend");
    EXPECT_FALSE(send->isEnabled()) << "nothing to send yet";
    chat->setProperty("draft", QString(4097, QChar('a')));
    EXPECT_FALSE(send->isEnabled());
    EXPECT_NE(findItem(chat, "chatTooLong"), nullptr);
    chat->setProperty("draft", QString("  \n "));
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(findItem(chat, "chatTooLong"), nullptr);
    chat->setProperty("draft", QString("你好，Mac"));
    ASSERT_TRUE(send->isEnabled());
    ASSERT_NO_FATAL_FAILURE(clickIn("chatSend"));
    EXPECT_TRUE(receivedSome("toviFile", [](const nlohmann::json& p) {
        return p.value("kind", "") == "chat" && p.value("text", "") == "你好，Mac";
    }));
    ASSERT_TRUE(waitFor([&] { return chat->property("label").toString() == "會話訊息（2）"; }));
    EXPECT_EQ(chat->property("draft").toString(), "");
    const auto lines = files()->property("messages").toList();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toMap()["text"].toString(), "Mac 這邊好");
    EXPECT_EQ(lines[0].toMap()["outgoing"].toBool(), false);
    EXPECT_EQ(lines[1].toMap()["sender"].toString(), "我");
    ASSERT_NO_FATAL_FAILURE(scrollTo("chatPanel"));
    chat->setProperty("draft", QString("寫到一半"));
    shot("file-panel-chat.png");
    ASSERT_NO_FATAL_FAILURE(useScheme(false));
    shot("file-panel-chat-light.png");
    ASSERT_NO_FATAL_FAILURE(useScheme(true));
    chat->setProperty("draft", QString());

    // The Mac invites: the panel offers to accept; once in, the Mac's picture shows.
    auto* call = qobject_cast<CallPanelModel*>(files()->property("call").value<QObject*>());
    ASSERT_TRUE(call);
    ASSERT_TRUE(waitFor([&] { return item("callJoin")->property("text").toString() == "接受通話"; }, 10'000));
    ASSERT_NO_FATAL_FAILURE(clickIn("callJoin"));
    ASSERT_TRUE(waitFor([&] { return call->connected() && call->hasPicture(); }, 10'000));
    EXPECT_EQ(item("callJoin")->property("text").toString(), "結束通話");
    EXPECT_EQ(item("callMicrophone")->property("text").toString(), "開啟麥克風");
    EXPECT_EQ(item("callCamera")->property("text").toString(), "分享攝影機");
    ASSERT_NO_FATAL_FAILURE(scrollTo("callPicture"));
    {
        auto* picture = item("callPicture");
        ASSERT_TRUE(picture);
        EXPECT_LE(picture->height(), 200.0);
        const auto image = shot("file-panel-call.png");
        const auto scale = image.width() / window()->width();
        // The Mac's orange field, away from the square that walks along the middle.
        const QColor seen = image.pixelColor((picture->mapToScene(QPointF(picture->width() / 2, 6)) * scale).toPoint());
        EXPECT_GT(seen.red(), 200) << seen.name().toStdString();
        EXPECT_GT(seen.red() - seen.blue(), 120) << seen.name().toStdString();
    }
    EXPECT_EQ(item("callPicture")->property("image").value<QImage>().width(), 320);

    // This desktop has no camera: sharing it turns back off and says so, and the sound output's
    // retries on the voice frames that follow leave that line in place.
    ASSERT_NO_FATAL_FAILURE(clickIn("callCamera"));
    bool tried = false;
    ASSERT_TRUE(waitFor([&] { return (tried |= call->camera()), tried && !call->camera(); }, 10'000));
    EXPECT_TRUE(shows("callProblem"));
    EXPECT_EQ(call->problem(), QString::fromUtf8("無法開啟攝影機"));
    QTest::qWait(600);
    EXPECT_EQ(item("callProblem")->property("text").toString(), QString::fromUtf8("無法開啟攝影機"));
    EXPECT_EQ(item("callCamera")->property("text").toString(), "分享攝影機");

    // The Mac lets its camera be recorded: a silent movie into the folder the person picks.
    ASSERT_TRUE(shows("recordCamera"));
    EXPECT_EQ(item("recordCamera")->property("text").toString(), "錄製對方攝影機（無聲）…");
    ASSERT_NO_FATAL_FAILURE(clickIn("recordCamera"));
    QObject* movieFolder = nullptr;
    ASSERT_TRUE(waitFor([&] { return (movieFolder = dialog("movieFolderPicker")) && movieFolder->property("visible").toBool(); }));
    // Esc is the chooser's: it closes, and the panel under it stays open with its call.
    ASSERT_TRUE(shows("folderPath"));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !movieFolder->property("visible").toBool(); }));
    QTest::qWait(200);
    EXPECT_TRUE(shows("hostSettingsPanel")) << "Esc in the chooser closed the panel beneath it";
    EXPECT_TRUE(call->joined());
    ASSERT_NO_FATAL_FAILURE(clickIn("recordCamera"));
    ASSERT_TRUE(waitFor([&] { return (movieFolder = dialog("movieFolderPicker")) && movieFolder->property("visible").toBool(); }));
    const auto movies = folder / "movies";
    fs::create_directories(movies);
    // Typed into the picker's path and chosen without going there first.
    ASSERT_NO_FATAL_FAILURE(typeInto("folderPath", movies));
    click("folderAccept");
    ASSERT_TRUE(waitFor([&] { return call->recordingCamera(); })) << call->problem().toStdString();
    ASSERT_TRUE(host->await(std::regex("call: the device records this Mac's camera")));
    QTest::qWait(800);
    ASSERT_NO_FATAL_FAILURE(clickIn("stopCameraRecording"));
    ASSERT_TRUE(waitFor([&] { return call->cameraMovieName().startsWith("Tovi-Camera-"); }, 10'000)) << call->problem().toStdString();
    EXPECT_TRUE(shows("cameraMovieSaved"));
    EXPECT_TRUE(fs::exists(movies / call->cameraMovieName().toStdString()));
    ASSERT_NO_FATAL_FAILURE(scrollTo("callPicture"));
    shot("file-panel-call-recorded.png");

    ASSERT_NO_FATAL_FAILURE(pressAgain("callJoin"));
    ASSERT_TRUE(waitFor([&] { return !call->joined() && !call->hasPicture(); }));
    EXPECT_EQ(item("callJoin")->property("text").toString(), "邀請語音／視訊通話");
    ASSERT_TRUE(host->await(std::regex("call: the device left after \\d+ voice frames and [1-9]\\d* pictures")));

    // Now the device invites and the Mac answers.
    ASSERT_NO_FATAL_FAILURE(pressAgain("callJoin"));
    ASSERT_TRUE(waitFor([&] { return call->connected() && call->hasPicture(); }, 10'000))
        << call->joined() << call->peerJoined() << " " << ::testing::PrintToString(callFrames());
    ASSERT_NO_FATAL_FAILURE(pressAgain("callJoin"));
    ASSERT_TRUE(waitFor([&] { return !call->joined(); }));
    // join, recordable, (the picture and voice acknowledgements), leave; twice.
    std::vector<int> frames;
    ASSERT_TRUE(waitFor([&] { return frames = callFrames(), std::count(frames.begin(), frames.end(), 2) == 2; }))
        << "two leaves reached the Mac";
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 1), 2) << "two joins reached the Mac";
    EXPECT_GT(std::count(frames.begin(), frames.end(), 7), 2) << "the Mac's pictures were acknowledged";

    // The program going to the background ends a joined call; coming back does not rejoin.
    ASSERT_NO_FATAL_FAILURE(pressAgain("callJoin"));
    ASSERT_TRUE(waitFor([&] { return call->connected(); }, 10'000));
    session().applicationStateChanged(false);
    EXPECT_FALSE(call->joined());
    session().applicationStateChanged(true);
    QTest::qWait(300);
    EXPECT_FALSE(call->joined());

    // Closing the settings panel ends a joined call.
    ASSERT_NO_FATAL_FAILURE(pressAgain("callJoin"));
    ASSERT_TRUE(waitFor([&] { return call->connected(); }, 10'000));
    QMetaObject::invokeMethod(session().screenModel(), "setSettings", Q_ARG(bool, false), Q_ARG(bool, true));
    ASSERT_TRUE(waitFor([&] { return !call->joined(); }, 5'000));
}

} // namespace
} // namespace tovi
