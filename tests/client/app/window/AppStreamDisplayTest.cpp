// The stream screen as a person meets it in the program, on a display against the reference host:
// the statistics line over the picture (stream and view-only) from the picture menu; the Mac's
// menus in the kit's look with their titles as written, a refused choice spoken, and no pointer
// move from a menu click; a touch scroll that leaves the pointer alone; the tall window's trackpad
// under the mouse; the keyboard back after the menus; a card's drag from where its hold began and
// its actions for screen readers. Screens go to build/screenshots/.

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QWheelEvent>

#include "AppDisplayFixture.h"
#include "ToviWords.h"
#include "input/HardwareKeyboardPolicy.h"
#include "input/surfaces/InputOverlayProxy.h"
#include "screens/common/Announcer.h"
#include "testing/Footprint.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

// The host's input records after the first `skip`, as "action x y" for pointer events (two
// decimals) and the record's own kind for the rest ("scroll", "scrollGesture", "key", "text").
std::vector<std::string> inputsAfter(const std::string& record, std::size_t skip) {
    std::vector<std::string> out;
    std::size_t seen = 0;
    for (const auto& line : testing::hostRecord(record)) {
        if (!line.is_object() || line.value("kind", "") != "input" || seen++ < skip) continue;
        const auto& event = line["payload"];
        if (event.contains("pointer")) {
            const auto& p = event["pointer"];
            char text[64];
            std::snprintf(text, sizeof text, "%s %.2f %.2f", p["_0"].get<std::string>().c_str(), p["x"].get<double>(),
                          p["y"].get<double>());
            out.emplace_back(text);
        } else if (!event.empty()) {
            out.push_back(event.begin().key());
        }
    }
    return out;
}
std::size_t countInputs(const std::string& record) { return inputsAfter(record, 0).size(); }
bool anyMove(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("move", 0) == 0; });
}

// Every text item in the window (menus and pop-ups included) that holds markup-like text, and
// how it draws it.
void textsWithMarkup(QQuickItem* item, std::vector<std::pair<QString, int>>& out) {
    if (!item) return;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        const auto text = item->property("text").toString();
        if (text.contains('<')) out.emplace_back(text, item->property("textFormat").toInt());
    }
    for (auto* child : item->childItems()) textsWithMarkup(child, out);
}
// Whether a visible text item shows exactly `text`.
QQuickItem* shownText(QQuickItem* item, const QString& text) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->inherits("QQuickText") && item->property("text").toString() == text) return item;
    for (auto* child : item->childItems())
        if (auto* found = shownText(child, text)) return found;
    return nullptr;
}

struct AppStream : AppDisplay {
    void TearDown() override {
        // The windows go first and their last short animations end: one still queued outlives the
        // engine in the thread's animation timer and fires into the next test's application.
        if (windows) windows.reset();
        if (app) QTest::qWait(300);
        AppDisplay::TearDown();
    }
    // A menu that has just opened takes clicks once its opening has settled.
    static bool opened(QObject* menu) {
        if (!waitFor([&] { return menu->property("opened").toBool(); })) return false;
        QTest::qWait(250);
        return true;
    }
    std::string record() const { return (folder / "host.jsonl").string(); }
    QObject* screen() const { return session().screenModel(); }
    QQuickItem* overlay() const { return findItem(window()->contentItem(), "inputOverlay"); }
    // Where a fraction of the Mac's picture lies in the window.
    QPoint onPicture(double x, double y) const {
        auto* o = static_cast<InputOverlay*>(overlay());
        const auto r = o->videoRect();
        return o->mapToScene(QPointF(r.left() + x * r.width(), r.top() + y * r.height())).toPoint();
    }
    // The open door and the whole Mac screen shown, its bar in view.
    void streamWithBar() {
        ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
        ASSERT_TRUE(shows("streamScreen"));
        ASSERT_TRUE(waitFor([&] { return screen()->property("activeKind") == "desktop" && session().client().videoSize().width() > 0; }));
        ASSERT_TRUE(waitFor([&] { return overlay() != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return screen()->property("showsSessionBar").toBool(); }));
        QTest::qWait(500); // the bar slides in
    }
    QQuickItem* menuBar() const { return findItem(window()->contentItem(), "menuBar"); }
    void scenario(const std::string& json) {
        std::ofstream(folder / "scenario.json") << json;
    }
};

TEST_F(AppStream, TheStatisticsLineShowsOverThePictureOnTheStreamAndInViewOnly) {
    startHost({"--open-door"});
    start();
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(shows("streamScreen"));
    EXPECT_EQ(findItem(window()->contentItem(), "connectionStats"), nullptr);

    // The picture menu's switch: the line comes over the picture's top-leading corner.
    clickText("畫面", menuBar());
    QTest::qWait(250);
    clickText("顯示即時連線資訊");
    const std::regex readout(R"(接收 \d+ fps（設定 15） · 影像 \d+(\.\d{1,2})? Mbps · RTT (\d+ ms|—))");
    QQuickItem* line = nullptr;
    ASSERT_TRUE(waitFor([&] {
        line = findItem(window()->contentItem(), "connectionStats");
        return line && std::regex_match(line->property("text").toString().toStdString(), readout);
    })) << (line ? line->property("text").toString().toStdString() : "no line");
    EXPECT_TRUE(session().client().showsConnectionStats());
    auto* picture = findItem(window()->contentItem(), "picture");
    ASSERT_TRUE(picture);
    EXPECT_EQ(line->mapToItem(picture, QPointF(0, 0)), QPointF(8, 8)) << "8 points in from the picture's corner";
    shot("app-stream-stats.png");

    // View-only keeps the switch and shows the line over its picture; its tools turn it off.
    session().disconnect();
    ASSERT_TRUE(waitFor([&] { return !session().connected(); }));
    session().setViewOnly(true);
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(shows("viewOnlyScreen"));
    auto* viewOnly = findItem(window()->contentItem(), "viewOnlyPicture");
    ASSERT_TRUE(viewOnly);
    ASSERT_TRUE(waitFor([&] {
        line = findItem(viewOnly, "connectionStats");
        return line && std::regex_match(line->property("text").toString().toStdString(), readout);
    }));
    shot("app-view-only-stats.png");
    auto* tools = findItem(window()->contentItem(), "toolsMenuButton")->findChild<QObject*>("toolsMenu");
    ASSERT_TRUE(tools);
    click("toolsMenuButton");
    ASSERT_TRUE(opened(tools));
    clickText("顯示即時連線資訊", tools->property("contentItem").value<QQuickItem*>());
    EXPECT_TRUE(waitFor([&] { return findItem(viewOnly, "connectionStats") == nullptr; }));
}

TEST_F(AppStream, ThePictureMenuZoomsThePictureAndTheZoomButtonReturnsIt) {
    startHost({"--open-door"});
    start();
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(shows("streamScreen"));
    clickText("畫面", menuBar());
    QTest::qWait(250);
    clickText("2×");
    ASSERT_TRUE(waitFor([&] { return session().client().canvasZoom() == 2; }));
    ASSERT_TRUE(shows("panBar")) << "the zoomed picture outgrows its area";
    auto* reset = findItem(window()->contentItem(), "zoomReset");
    ASSERT_TRUE(reset);
    shot("app-stream-zoomed.png");
    click("zoomReset");
    EXPECT_TRUE(waitFor([&] { return session().client().canvasZoom() == 1 && !findItem(window()->contentItem(), "panBar"); }));
}

TEST_F(AppStream, TheMacsMenusInTheKitsLookShowTheirTitlesAsWrittenAndTheirClicksMoveNoPointer) {
    // Titles and names from the Mac that look like markup.
    scenario(R"({"actions":[
        {"at":0.3,"send":"macMenu","json":{"version":1,"app":"<b>Sketchpad</b>","bundleID":"app.velnor.testhost.sketchpad",
          "menus":[{"id":"1","title":"<b>Sketchpad</b>"},{"id":"2","title":"<i>File</i>"},{"id":"3","title":"Edit & Go"},
                   {"id":"4","title":"<font color=\"red\">View</font>"}]}},
        {"at":0.3,"windows":[{"id":101,"title":"<b>Untitled</b> Sketch","appName":"<i>Sketchpad</i>",
          "bundleID":"app.velnor.testhost.sketchpad","width":1024,"height":768},
          {"id":102,"title":"March <u>Accounts</u>","appName":"Ledger","bundleID":"app.velnor.testhost.ledger","width":900,"height":600}]}]})");
    startHost({"--open-door", "--scenario", (folder / "scenario.json").string()});
    start();
    ASSERT_NO_FATAL_FAILURE(streamWithBar());
    ASSERT_TRUE(shows("macMenuButton"));

    click("macMenuButton");
    auto* popup = findItem(window()->contentItem(), "macMenuButton")->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(opened(popup));
    auto* rows = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(waitFor([&] { return shownText(rows, "<i>File</i>") != nullptr; })) << "the title as the Mac wrote it";
    EXPECT_NE(shownText(rows, "Edit & Go"), nullptr) << "one \"&\", no shortcut letter";
    // The kit's card colour, not the toolkit's white.
    auto* background = popup->property("background").value<QQuickItem*>();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->property("color").value<QColor>(), ToviStyle::card(ColorScheme::dark));
    // A submenu keeps off the window's edges.
    clickText("<font color=\"red\">View</font>", rows);
    QQuickItem* zoom = nullptr;
    const bool fetched = waitFor([&] { return (zoom = findItem(window()->contentItem(), "macMenuEntry:Show Toolbar")) != nullptr; });
    if (!fetched) shot("app-mac-menu-markup-failed.png");
    ASSERT_TRUE(fetched);
    auto* submenu = zoom->parentItem();
    while (submenu && !submenu->inherits("QQuickPopupItem")) submenu = submenu->parentItem();
    ASSERT_TRUE(submenu);
    const QRectF placed = submenu->mapRectToScene(QRectF(0, 0, submenu->width(), submenu->height()));
    EXPECT_GE(placed.left(), 8);
    EXPECT_LE(placed.right(), window()->width() - 8);
    EXPECT_LE(placed.bottom(), window()->height() - 8);
    shot("app-mac-menu-markup.png");

    // No text of the Mac's anywhere in the window is drawn as markup.
    std::vector<std::pair<QString, int>> texts;
    textsWithMarkup(window()->contentItem(), texts);
    EXPECT_FALSE(texts.empty());
    for (const auto& [text, format] : texts) EXPECT_EQ(format, 0) << text.toStdString() << " is drawn as rich text";

    // Choosing an item reaches the Mac, and no pointer move follows the click.
    clickText("<i>File</i>", rows);
    ASSERT_TRUE(shows("macMenuEntry:New"));
    const auto before = countInputs(record());
    QTest::qWait(250);
    click("macMenuEntry:New");
    const bool closed = waitFor([&] { return !popup->property("visible").toBool(); });
    if (!closed) shot("app-mac-menu-not-closed.png");
    ASSERT_TRUE(closed);
    QTest::qWait(800);
    EXPECT_EQ(inputsAfter(record(), before), std::vector<std::string>{}) << "the menu click moved the Mac's pointer";
    QTest::mouseMove(window(), onPicture(0.5, 0.5));
    EXPECT_TRUE(waitFor([&] { return anyMove(inputsAfter(record(), before)); })) << "the mouse itself still moves it";

    // The menu bar's titles as written too.
    ASSERT_TRUE(waitFor([&] { return shownText(menuBar(), "<font color=\"red\">View</font>") != nullptr; }));
    EXPECT_NE(shownText(menuBar(), "Edit & Go"), nullptr);
    texts.clear();
    textsWithMarkup(window()->contentItem(), texts);
    for (const auto& [text, format] : texts) EXPECT_EQ(format, 0) << text.toStdString() << " is drawn as rich text";
}

TEST_F(AppStream, AChoiceTheMacRefusesIsSpoken) {
    startHost({"--open-door"});
    start();
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(waitFor([&] { return session().macMenus()->property("hasContent").toBool(); }));
    Announcer::forgetPosted();
    // A choice from menus the Mac has moved on from: it says no.
    QMetaObject::invokeMethod(session().macMenus(), "press",
                              Q_ARG(QVariantMap, (QVariantMap{{"kind", "action"},
                                                              {"row", QVariantMap{{"kind", "item"}, {"id", "2.1"}, {"title", "New"},
                                                                                  {"enabled", true}, {"version", 7}}}})));
    const QString spoken = "Couldn’t choose New. The menus changed.";
    ASSERT_TRUE(waitFor([&] {
        const auto& posted = Announcer::posted();
        return std::find(posted.begin(), posted.end(), spoken) != posted.end();
    })) << "nothing told the person";
    QObject* alert = nullptr;
    for (auto* item : window()->findChildren<QQuickItem*>("macMenuRefusal")) alert = item;
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->property("text").toString(), spoken);
}

TEST_F(AppStream, AMacWhoseMenusChangeAllTheTimeCostsTheWindowNothingMore) {
    startHost({"--open-door", "--menu-version-every", "0.02"});
    start();
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(waitFor([&] { return session().macMenus()->property("hasContent").toBool(); }));
    // The menu bar and the menu button follow every version (50 a second, the same menus under a
    // new version: no menu is made again).
    const auto settled = [&] {
        QTest::qWait(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qmlEngine(window())->collectGarbage();
        return std::pair{testing::liveObjects(), testing::residentBytes()};
    };
    testing::liveObjects();
    QTest::qWait(2000);
    const auto [warm, warmBytes] = settled();
    QTest::qWait(10'000);
    const auto [later, laterBytes] = settled();
    std::printf("10 s of menu versions: objects %ld -> %ld, resident %.1f -> %.1f MB\n", warm, later, warmBytes / 1e6,
                laterBytes / 1e6);
    EXPECT_LE(later - warm, 400) << "objects kept by about 500 menu-bar versions";
}

TEST_F(AppStream, AFingerScrollOnThePictureScrollsWithoutMovingThePointer) {
    startHost({"--open-door"});
    start();
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(waitFor([&] { return overlay() != nullptr && session().client().videoSize().width() > 0; }));
    QTest::qWait(300);
    const auto before = countInputs(record());
    auto* device = QTest::createTouchDevice();
    const QPoint from = onPicture(0.5, 0.3);
    QTest::touchEvent(window(), device).press(0, from);
    for (int step = 1; step <= 12; ++step) {
        QTest::touchEvent(window(), device).move(0, from + QPoint(0, 10 * step));
        QTest::qWait(16);
    }
    QTest::touchEvent(window(), device).release(0, from + QPoint(0, 120));
    QTest::qWait(800);
    const auto sent = inputsAfter(record(), before);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "scroll"), sent.end()) << "the finger scrolled";
    EXPECT_FALSE(anyMove(sent)) << "a touch scroll moved the Mac's pointer";
}

TEST_F(AppStream, TheTallWindowsTrackpadTakesTheMouse) {
    startHost({"--open-door"});
    start();
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(waitFor([&] { return session().client().videoSize().width() > 0; }));
    window()->resize(768, 1024);
    QQuickItem* pad = nullptr;
    ASSERT_TRUE(waitFor([&] { return (pad = findItem(window()->contentItem(), "trackpad")) != nullptr && pad->height() > 100; }));
    QTest::qWait(300);
    const auto before = countInputs(record());
    const QPoint from = pad->mapToScene(QPointF(pad->width() * 0.3, pad->height() * 0.5)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 8; ++step) QTest::mouseMove(window(), from + QPoint(10 * step, 0), 10);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(80, 0), 10);
    ASSERT_TRUE(waitFor([&] { return anyMove(inputsAfter(record(), before)); })) << "the drag moves the cursor";
    const auto dragged = countInputs(record());
    QTest::mouseClick(window(), Qt::LeftButton, {}, from + QPoint(80, 0));
    ASSERT_TRUE(waitFor([&] {
        const auto sent = inputsAfter(record(), dragged);
        return std::any_of(sent.begin(), sent.end(), [](const std::string& l) { return l.rfind("leftUp", 0) == 0; });
    })) << "a click clicks";
    const auto clicked = countInputs(record());
    const QPoint at = from + QPoint(80, 0);
    QWheelEvent wheel(at, window()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window(), &wheel);
    EXPECT_TRUE(waitFor([&] {
        const auto sent = inputsAfter(record(), clicked);
        return std::find(sent.begin(), sent.end(), "scroll") != sent.end();
    })) << "the wheel scrolls";
    shot("app-portrait-trackpad.png");
}

TEST_F(AppStream, TheKeyboardComesBackAfterTheMenusThroughItsHolder) {
    startHost({"--open-door"});
    start();
    ASSERT_NO_FATAL_FAILURE(streamWithBar());
    auto* o = static_cast<InputOverlay*>(overlay());
    ASSERT_TRUE(waitFor([&] { return o->hasActiveFocus() && o->keyboardProxy; })) << "the picture holds the keyboard";
    using Hold = HardwareKeyboardPolicy::Hold;
    // The person's own keyboard, from the bar's button.
    click("keyboardButton");
    ASSERT_TRUE(waitFor([&] { return o->keyboardProxy->policy.hold == Hold::own; }));
    ASSERT_TRUE(screen()->property("keyboardShown").toBool());
    // The settings panel puts it away; the Mac's menus close the panel; the keyboard comes back
    // only when the menus close, asked of its holder, so the flag and the holder agree.
    QMetaObject::invokeMethod(screen(), "setSettings", Q_ARG(bool, true), Q_ARG(bool, true));
    ASSERT_TRUE(waitFor([&] { return o->keyboardProxy->policy.hold != Hold::own; }));
    click("macMenuButton");
    auto* popup = findItem(window()->contentItem(), "macMenuButton")->property("popup").value<QObject*>();
    ASSERT_TRUE(opened(popup));
    EXPECT_FALSE(screen()->property("keyboardShown").toBool()) << "the keyboard waits for the menus to close";
    QMetaObject::invokeMethod(popup, "close");
    ASSERT_TRUE(waitFor([&] { return !popup->property("visible").toBool() && !screen()->property("menusOpen").toBool(); }));
    EXPECT_TRUE(waitFor([&] { return o->keyboardProxy->policy.hold == Hold::own && o->hasActiveFocus(); }))
        << "the keyboard's flag came back without its holder";
    EXPECT_TRUE(screen()->property("keyboardShown").toBool());
    const auto before = countInputs(record());
    QTest::keyClick(window(), Qt::Key_M);
    EXPECT_TRUE(waitFor([&] {
        const auto sent = inputsAfter(record(), before);
        return std::find(sent.begin(), sent.end(), "text") != sent.end();
    })) << "typing reaches the Mac again";
}

TEST_F(AppStream, AStripCardDragsFromWhereItsHoldBeganAndOffersItsActions) {
    startHost({"--open-door"});
    start();
    ASSERT_NO_FATAL_FAILURE(streamWithBar());
    QQuickItem* hold = nullptr;
    ASSERT_TRUE(waitFor([&] { return (hold = findItem(window()->contentItem(), "windowHold101")) != nullptr; }));
    const QPoint press = hold->mapToScene(QPointF(hold->width() / 2, hold->height() / 2)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, {}, press);
    QTest::mouseMove(window(), press + QPoint(10, 0)); // within the hold's 12 points
    ASSERT_TRUE(waitFor([&] { return screen()->property("windowMenu").isValid() && !screen()->property("windowMenu").isNull(); }, 4000));
    // While its menu is open the card wobbles: tipped up to 1.8° and raised up to 1 point.
    auto* card = findItem(window()->contentItem(), "windowCard101");
    auto* face = card ? findItem(card, "cardFace") : nullptr;
    ASSERT_TRUE(card && face);
    auto raised = [&] {
        const QPointF middle(card->width() / 2, card->height() / 2);
        return card->mapToScene(middle).y() - face->mapToScene(middle).y();
    };
    double highest = 0, tipped = 0;
    for (int i = 0; i < 20; ++i) {
        highest = std::max(highest, raised());
        tipped = std::max(tipped, face->rotation());
        QTest::qWait(15);
    }
    EXPECT_GT(highest, 0.7);
    EXPECT_LE(highest, 1.0 + 1e-6);
    EXPECT_GT(tipped, 1.2);
    EXPECT_LE(tipped, 1.8 + 1e-6);
    for (int step = 1; step <= 3; ++step) QTest::mouseMove(window(), press + QPoint(10 + 10 * step, 0));
    ASSERT_TRUE(waitFor([&] { return screen()->property("liftedWindow").isValid() && !screen()->property("liftedWindow").isNull(); }));
    EXPECT_DOUBLE_EQ(screen()->property("liftOffset").toDouble(), 30) << "30 points since the hold began, not 40 since the press";
    QTest::mouseRelease(window(), Qt::LeftButton, {}, press + QPoint(40, 0));
    ASSERT_TRUE(waitFor([&] { return screen()->property("liftedWindow").isNull() || !screen()->property("liftedWindow").isValid(); }));

    // The lift closed the menu: the card comes back to rest.
    QTest::qWait(300);
    EXPECT_EQ(face->rotation(), 0);
    EXPECT_NEAR(raised(), 0, 1e-6);

    // A screen reader's actions on a card: its lights' commands and a move by one place.
    QAccessible::setActive(true);
    auto* accessible = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), card->property("accessibleName").toString());
    const auto names = accessible->actionInterface()->actionNames();
    for (const char* name : {"關閉視窗", "縮小視窗", "全螢幕", "向左移動", "向右移動"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    auto order = [&] {
        std::vector<std::uint32_t> ids;
        for (const auto& w : session().client().orderedWindows()) ids.push_back(w.id);
        return ids;
    };
    const auto first = order();
    ASSERT_GE(first.size(), 2u);
    const auto* leading = QAccessible::queryAccessibleInterface(findItem(window()->contentItem(), "windowCard" + QString::number(first[0])));
    ASSERT_TRUE(leading);
    const_cast<QAccessibleInterface*>(leading)->actionInterface()->doAction("向右移動");
    EXPECT_TRUE(waitFor([&] { return order().size() >= 2 && order()[1] == first[0]; })) << "the card moved one place right";
    const auto closes = [&] {
        std::size_t n = 0;
        for (const auto& line : testing::hostRecord(record()))
            if (line.is_object() && line.value("kind", "") == "windowCommand") ++n;
        return n;
    };
    accessible->actionInterface()->doAction("關閉視窗");
    EXPECT_TRUE(waitFor([&] { return closes() == 1; })) << "the close command went without the menu";
    QAccessible::setActive(false);
}

} // namespace
} // namespace tovi

namespace tovi {
namespace {

TEST_F(AppStream, AMalformedPairingLinkOverTheStreamSaysSoInThePairingOverlay) {
    startHost({"--open-door"});
    start();
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(livePicture());
    session().handleOpenURL(QUrl("velnortovi://pair?this-is-no-link"));
    ASSERT_TRUE(shows("pairingOverlay")) << "a bad link over the stream showed nothing";
    QQuickItem* words = nullptr;
    ASSERT_TRUE(waitFor([&] {
        words = findItem(window()->contentItem(), "problemWords");
        return words && words->isVisible();
    }));
    EXPECT_EQ(words->property("text").toString(), QString::fromStdString(ToviWords::text("That\u2019s not a Velnor Tovi code.")));
    shot("stream-bad-link.png");
    EXPECT_TRUE(session().connected()) << "the stream goes on under the overlay";
}

} // namespace
} // namespace tovi
