// The settings panel on a display against the reference host: opened from "設定" over the
// running stream, its stream rows change the host's settings and show them applied, an
// unanswering host gives the expired text, the display menu picks displays, adds and removes
// virtual screens and changes the resolution, a confirmed restart ends the session with its
// line, the Mac's sound is played, and the foot disconnects. Screens go to build/screenshots/.

#include <QQmlProperty>
#include <QtQml/QQmlContext>

#include "SettingsPanelFixture.h"

// Drives the panel with real clicks and checks each outcome on up to three sides: the model's maps
// read through section(), the items found by object name in the window, and the host's own record
// in host.jsonl. A case begins with openPanel(), whose arguments set how the host behaves, and
// goes on only once the panel is shown. Clicks, host answers and redraws arrive later than the
// call that causes them, so results are mostly polled with waitFor; fixed pauses are kept for
// animations and for proving that something does not happen.
Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

TEST_F(SettingsPanel, OpensFromTheBarWithTheStreamReadoutAndLooksRightInBothSchemesAndWidths) {
    // A fatal assertion inside a helper only returns from that helper. The wrapper ends the case
    // as well, since the lines below dereference items that exist only when the panel is open.
    ASSERT_NO_FATAL_FAILURE(openPanel());
    // The title is read once, without waiting, so the host's report has to be in first. The
    // readout is polled on its own, because its text may come later than the report.
    ASSERT_TRUE(waitFor([&] { return section("header").value("hasReport").toBool(); }));
    EXPECT_EQ(section("header").value("title").toString(), "Test Mac");
    EXPECT_TRUE(waitFor([&] { return section("header").value("readout").toString().contains("fps"); }));
    EXPECT_EQ(item("disconnectLabel")->property("text").toString(), "中斷與 Test Mac 的連線");
    // This computer's own words: its section, the lock and the tour row's hint.
    ASSERT_TRUE(item("thisDeviceHeader"));
    EXPECT_EQ(item("thisDeviceHeader")->property("text").toString(), "這台電腦");
    EXPECT_EQ(item("appLockSwitch")->property("text").toString(), "密碼安全鎖");
    ASSERT_TRUE(item("appLockFootnote"));
    EXPECT_EQ(item("appLockFootnote")->property("text").toString(), "切換到背景或超過時間回來時，需輸入這個帳號的密碼才能繼續操作。");
    ASSERT_TRUE(item("tourRow"));
    // Accessible.description is an attached property, which a plain property() call cannot find.
    // QQmlProperty resolves it by name and needs the item's QML context to know the Accessible
    // type.
    EXPECT_EQ(QQmlProperty::read(item("tourRow"), "Accessible.description", qmlContext(item("tourRow"))).toString(),
              "說明如何在這台電腦上使用 Velnor Tovi。");
    shot("settings-wide-dark.png");
    useScheme(false);
    shot("settings-wide-light.png");

    // A tall, narrow window: the portrait halves with the panel under the window bar.
    window()->resize(430, 900);
    // The resize and the new layout take effect through the event loop, so the geometry below is
    // measured only after this pause.
    QTest::qWait(600);
    ASSERT_TRUE(shows("hostSettingsPanel"));
    ASSERT_TRUE(item("readingHeader"));
    EXPECT_EQ(item("readingHeader")->property("text").toString(), "直向閱讀") << "a tall window's, not a phone's";
    {
        // The panel in a tall window: min(W − 2·padSide, 360) wide, padSide from the trailing edge.
        auto* panel = item("hostSettingsPanel");
        // Scene coordinates are the window's own, so the panel's edges can be compared with the
        // window's width whatever its parents are. At 430 wide, 430 − 28 is 402, so the cap of 360
        // decides the width; the right edge is at 416 and the left one therefore at 56.
        const QRectF at = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        EXPECT_EQ(at.width(), std::min(430.0 - 2 * 14, 360.0));
        EXPECT_EQ(at.right(), 430.0 - 14);
    }
    useScheme(false);
    shot("settings-narrow-light.png");
    // Going back to dark also sets the window's own dark binding active again, which the light
    // pictures had held off.
    useScheme(true);
    shot("settings-narrow-dark.png");

    // Done closes it; the settings button opens it again and no click is lost to a catcher.
    click("settingsDone");
    EXPECT_TRUE(waitFor([&] { return !session().screenModel()->property("settingsOpen").toBool(); }));
}

TEST_F(SettingsPanel, AQualityChoiceReachesTheHostAndTheRowShowsItApplied) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    // The rows are used only once the stream section is ready; a pick made before that would not
    // test the change path.
    ASSERT_TRUE(waitFor([&] { return section("stream").value("state") == "ready"; }));
    clickIn("qualityPicker");
    ASSERT_TRUE(shows("pickerItem3"));
    click("pickerItem3");
    // The record is searched for any match, so the conditions are strict enough to tell this
    // change from others: the exact bitrate, no frame rate beside it, and a token present.
    EXPECT_TRUE(receivedSome("changeSettings", [](const nlohmann::json& p) {
        return p.value("bitrate", 0) == 25'000'000 && !p.contains("maxFPS") && p.contains("token");
    })) << "one change with the one field, under a token";
    // The bitrate alone proves nothing, because a picked value is shown while it is still pending.
    // Only the cleared pending flag and the empty pending list show that the host's report has
    // settled the change.
    EXPECT_TRUE(waitFor([&] {
        const auto s = section("stream");
        return s.value("bitrate").toLongLong() == 25'000'000 && !s.value("bitratePending").toBool() &&
               session().services().settings->settings().pending.empty();
    })) << "the host's report settles it";
    auto* picker = item("qualityPicker");
    // The label is searched for inside this picker, since the colour picker has a child of the
    // same name.
    EXPECT_EQ(picker->findChild<QQuickItem*>("pickerLabel")->property("text").toString(), "高畫質・25 Mbps");

    // A frame-rate segment and a switch each send their own one-field change.
    ASSERT_NO_FATAL_FAILURE(scrollTo("fpsPicker"));
    // The segment is looked up under its picker and clicked at its centre, mapped to window
    // coordinates. The scroll before it matters: a mouse click goes to whatever lies at that
    // point, even if the row is out of view.
    auto* thirty = findItem(item("fpsPicker"), "segment0");
    ASSERT_TRUE(thirty);
    QTest::mouseClick(window(), Qt::LeftButton, {}, thirty->mapToScene(QPointF(thirty->width() / 2, thirty->height() / 2)).toPoint());
    EXPECT_TRUE(receivedSome("changeSettings", [](const nlohmann::json& p) { return p.value("maxFPS", 0) == 30; }));
    clickIn("prioritizeSpeed");
    // The case counts on the switch being on at first, so that one click sends false. The default
    // of true in value() means a change without the field could never pass for a switch-off.
    EXPECT_TRUE(receivedSome("changeSettings", [](const nlohmann::json& p) {
        return p.contains("prioritizeSpeed") && !p.value("prioritizeSpeed", true);
    }));
    EXPECT_TRUE(waitFor([&] { return !section("stream").value("prioritizeSpeed").toBool(); }));
    scrollTo("streamRows");
    shot("settings-stream-rows.png");
}

TEST_F(SettingsPanel, AHostThatNeverAnswersGivesTheExpiredTextAndTheShownValueFallsBack) {
    // With this option the host leaves setting changes unanswered, so the picked value has to go
    // through its whole life: shown as pending, expired with a callout, then replaced by the
    // host's last reported value.
    ASSERT_NO_FATAL_FAILURE(openPanel({"--settings", "ignore"}));
    ASSERT_TRUE(waitFor([&] { return section("stream").value("state") == "ready"; }));
    clickIn("qualityPicker");
    ASSERT_TRUE(shows("pickerItem5"));
    click("pickerItem5");
    EXPECT_TRUE(waitFor([&] { return section("stream").value("bitrate").toLongLong() == 80'000'000; }))
        << "the pending value shows at once";
    EXPECT_TRUE(waitFor([&] { return section("stream").value("bitratePending").toBool(); })) << "with its spinner";
    // Looks through the model's callouts for the exact sentence, host name included, because other
    // callouts may stand in the list at the same time.
    auto calloutShown = [&] {
        for (const auto& entry : section("stream").value("callouts").toList())
            if (entry.toMap().value("text") == "Test Mac 沒有回應。請再試一次。") return true;
        return false;
    };
    // The limit must stay longer than the time a change is given to expire. The value below is
    // read without waiting, so the fallback must already be in place when the callout appears.
    ASSERT_TRUE(waitFor(calloutShown, 8000)) << "the change expires";
    EXPECT_EQ(section("stream").value("bitrate").toLongLong(), 8'000'000) << "back to the Mac's value";
    ASSERT_TRUE(shows("settingsCallout"));
    scrollTo("settingsCallout");
    shot("settings-expired-dark.png");
}

TEST_F(SettingsPanel, TheDisplayMenuPicksADisplayAddsAndRemovesAVirtualScreenAndChangesTheResolution) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(waitFor([&] { return section("displayMenu").value("virtualShown").toBool(); }));
    // Waits for the popup's opened property, which turns true only when its opening has finished;
    // a click during the animation could miss the entry it aims at.
    auto openMenu = [&] {
        clickIn("displayMenuButton");
        ASSERT_TRUE(waitFor([&] { return findItem(window()->contentItem(), "displayMenuButton")
                                             ->parentItem()->findChild<QObject*>("displayMenuPopup")
                                             ->property("opened").toBool(); }));
        QTest::qWait(250); // placed inside the window once open
    };
    // A popup is a plain QObject and not an item, so a walk through child items does not meet it.
    // It is found among the QObject children beside the button, and its entries are then searched
    // from its contentItem.
    auto popupItem = [&](const QString& name) {
        auto* popup = item("displayMenuButton")->parentItem()->findChild<QObject*>("displayMenuPopup");
        return findItem(popup->property("contentItem").value<QQuickItem*>(), name);
    };
    // The entry is looked up again on each poll until it exists and is visible, and the pointer
    // from the last poll is the one clicked.
    auto choose = [&](const QString& name) {
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(waitFor([&] { return (entry = popupItem(name)) && entry->isVisible(); })) << name.toStdString();
        QTest::mouseClick(window(), Qt::LeftButton, {}, entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    };

    // The side display.
    ASSERT_NO_FATAL_FAILURE(openMenu());
    shot("settings-display-menu.png");
    ASSERT_NO_FATAL_FAILURE(choose("display.choose.2"));
    // This payload is a bare number, the display's id, and not an object with fields.
    EXPECT_TRUE(receivedSome("toviDisplay", [](const nlohmann::json& p) { return p == 2; }));
    EXPECT_TRUE(waitFor([&] { return session().client().desktopDisplay() == 2u; }));

    // A virtual screen of 1920 × 1080 in the first slot, streamed at once; then removed.
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_NO_FATAL_FAILURE(choose("display.add.1920"));
    // Slot 0 is the first one; the default of -1 keeps a record without a slot from matching it.
    // autoSelect is what has the new screen streamed at once, and the missing removeID tells an
    // addition from a removal, as both travel under the same kind.
    EXPECT_TRUE(receivedSome("toviVirtualScreens", [](const nlohmann::json& p) {
        return p.value("slot", -1) == 0 && p.value("widthPt", 0) == 1920 && p.value("heightPt", 0) == 1080 &&
               p.value("scale", 0) == 2 && p.value("autoSelect", false) && !p.contains("removeID");
    }));
    // Two displays and the new one make three. The size is asserted, not just expected, because
    // back() on an empty list is undefined.
    ASSERT_TRUE(waitFor([&] { return session().client().displays().size() == 3; })) << "the new screen is a display";
    EXPECT_EQ(session().client().displays().back().name, "Tovi Virtual 1");
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_NO_FATAL_FAILURE(choose("display.remove.0"));
    // The earlier addition is still in the record with the same slot, but it has no removeID, so
    // value() gives 0 and it cannot match 100.
    EXPECT_TRUE(receivedSome("toviVirtualScreens", [](const nlohmann::json& p) {
        return p.value("slot", -1) == 0 && p.value("removeID", 0) == 100;
    }));
    EXPECT_TRUE(waitFor([&] { return session().client().displays().size() == 2; }));

    // The resolution sheet: the list for the streamed display (the main one again, since the
    // removed screen was streamed), a choice, the mode in use marked.
    ASSERT_TRUE(waitFor([&] { return session().client().desktopDisplay() == 1u; }));
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_NO_FATAL_FAILURE(choose("display.resolution"));
    ASSERT_TRUE(shows("resolutionMode.12")) << "the host's modes for display 1";
    EXPECT_TRUE(receivedSome("toviResolution", [](const nlohmann::json& p) {
        return p.contains("list") && p["list"].value("display", 0) == 1;
    }));
    shot("settings-resolution.png");
    click("resolutionMode.12");
    // The request names both the wanted mode, 12, and the one it expects to be in use, 11, so a
    // client with an outdated idea of the current mode would fail here.
    EXPECT_TRUE(receivedSome("toviResolution", [](const nlohmann::json& p) {
        return p.contains("set") && p["set"].value("wanted", 0) == 12 && p["set"].value("current", 0) == 11;
    }));
    // Stops at the first mode marked as current. Until the host's answer is in, that is the old
    // mode 11, so the check gives false and is polled again.
    EXPECT_TRUE(waitFor([&] {
        for (const auto& mode : section("resolution").value("modes").toList())
            if (mode.toMap().value("current").toBool()) return mode.toMap().value("id").toInt() == 12;
        return false;
    })) << "the answer marks the new mode";
    EXPECT_TRUE(shows("resolutionRestore")) << "and offers the one from before";
    click("sheetClose");

    // The overview: live previews while it is open; a tap picks that display and closes it.
    QTest::qWait(300);
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_NO_FATAL_FAILURE(choose("display.overview"));
    ASSERT_TRUE(waitFor([&] {
        const auto displays = section("displayMenu").value("displays").toList();
        return displays.size() == 2 && displays[0].toMap().value("preview").toBool() &&
               displays[1].toMap().value("preview").toBool();
    })) << "the host's previews arrive";
    shot("settings-overview.png");
    click("overview.2");
    EXPECT_TRUE(waitFor([&] { return session().client().desktopDisplay() == 2u; }));
    // Collects the overview switches in the order the host received them. Comparing the whole list
    // with 1, 0 demands one start and one stop, in that order, with no repeats. These records hold
    // their number under "value", so received(), which wants a "payload", would skip them.
    auto watched = [&] {
        std::vector<int> out;
        for (const auto& line : testing::hostRecord((folder / "host.jsonl").string()))
            if (line.value("kind", "") == "toviDisplayOverview") out.push_back(line["value"].get<int>());
        return out;
    };
    EXPECT_TRUE(waitFor([&] { return watched() == std::vector<int>{1, 0}; })) << "closing stops the previews";
    EXPECT_TRUE(session().services().host->values().displayPreviews.empty());
}

TEST_F(SettingsPanel, AConfirmedRestartEndsTheSessionWithItsLine) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(waitFor([&] { return section("list").value("powerShown").toBool(); }));
    clickIn("powerMenuButton");
    // The popup and its restart entry are looked up once and used again after the cancelled round,
    // so the popup must keep its entries while it is closed.
    auto* popup = item("powerMenuButton")->parentItem()->findChild<QObject*>("powerMenuPopup");
    ASSERT_TRUE(waitFor([&] { return popup->property("opened").toBool(); }));
    auto* restart = findItem(popup->property("contentItem").value<QQuickItem*>(), "power.restartMac");
    ASSERT_TRUE(restart && restart->isVisible());
    shot("settings-power-menu.png");
    QTest::mouseClick(window(), Qt::LeftButton, {}, restart->mapToScene(QPointF(restart->width() / 2, restart->height() / 2)).toPoint());

    // Cancelling sends nothing; confirming sends the restart.
    ASSERT_TRUE(shows("confirmCancel"));
    shot("settings-restart-confirmation.png");
    click("confirmCancel");
    // Time for a wrongly sent restart to reach the host's record; without it the count of 0 could
    // pass simply by being read too early.
    QTest::qWait(300);
    // Counts the restarts where receivedSome() would only find one, because the case has to show
    // none after cancelling and exactly one after confirming.
    auto restarts = [&] {
        auto all = received("toviHostAction");
        return std::count_if(all.begin(), all.end(), [](const nlohmann::json& p) { return p.value("action", "") == "restartMac"; });
    };
    EXPECT_EQ(restarts(), 0);
    click("powerMenuButton");
    ASSERT_TRUE(waitFor([&] { return popup->property("opened").toBool(); }));
    QTest::mouseClick(window(), Qt::LeftButton, {}, restart->mapToScene(QPointF(restart->width() / 2, restart->height() / 2)).toPoint());
    ASSERT_TRUE(shows("confirmAction"));
    click("confirmAction");
    EXPECT_TRUE(waitFor([&] { return restarts() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !session().connected(); }, 10'000));
    EXPECT_TRUE(waitFor([&] { return session().statusText().startsWith("Test Mac 正在重新啟動"); }))
        << session().statusText().toStdString();
    EXPECT_FALSE(session().client().reconnectRecord()) << "no re-dial of a restarting Mac";
    EXPECT_FALSE(session().screenModel()->property("settingsOpen").toBool()) << "the panel closed with the session";
    // The ended link could still be reported a little later, so the status line is read a second
    // time after this pause to show that the restart text stays.
    QTest::qWait(1500);
    EXPECT_TRUE(session().statusText().startsWith("Test Mac 正在重新啟動")) << "no lost-link line overwrites it";
    shot("settings-restart-ended.png");
}

TEST_F(SettingsPanel, TheFootDisconnects) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    click("settingsDisconnect");
    EXPECT_TRUE(waitFor([&] { return !session().connected(); }));
    // A disconnect the user asked for must leave no record to re-dial from, or the client could
    // connect again by itself.
    EXPECT_FALSE(session().client().reconnectRecord());
    EXPECT_TRUE(shows("connectScreen") || session().content() == "connect");
    EXPECT_FALSE(session().screenModel()->property("settingsOpen").toBool());
}

} // namespace
} // namespace tovi

namespace tovi {
namespace {

// Texts of the shown items of that name, in tree order.
void shownTexts(QQuickItem* at, const QString& name, QStringList& out) {
    // Stopping at a hidden item leaves out its whole subtree. Unlike item(), which gives a single
    // item, this gathers all shown items sharing a name, and it appends to the list, so a caller
    // that polls has to clear it first.
    if (!at || !at->isVisible()) return;
    if (at->objectName() == name) out << at->property("text").toString();
    for (auto* child : at->childItems()) shownTexts(child, name, out);
}

TEST_F(SettingsPanel, TheAwayTextsShowWhereThePanelPlacesThemWithTheirNoBreakSpaces) {
    // An away session held at the home preset by a device at home, on a link that cannot keep up.
    ASSERT_NO_FATAL_FAILURE(openPanel({"--away-quality", "home", "--behind-after", "0.3", "--behind-for", "600"}));
    const QString mac = section("header")["title"].toString();
    // The no-break spaces are written as escapes because they look like ordinary ones in an
    // editor. The comparisons are exact, so an ordinary space in the panel's text fails them.
    const QString home = QString::fromUtf8("高畫質\u00A0·\u00A0高解析");
    QQuickItem* header = nullptr;
    ASSERT_TRUE(waitFor([&] { return (header = item("readoutLine3")) != nullptr; })) << "no away header";
    EXPECT_EQ(header->property("text").toString(), "家中畫質：" + home + "（家中仍有裝置連線）");
    // The spoken form is a string of its own: the two parts of the preset are joined by a comma
    // and an ordinary space, not by the dot between no-break spaces. Only its end is compared, as
    // the start holds other readings.
    EXPECT_TRUE(section("header")["spoken"].toString().endsWith(QString::fromUtf8("，家中仍有裝置連線，使用家中畫質，高畫質, 高解析")))
        << section("header")["spoken"].toString().toStdString();

    QStringList callouts;
    // The list is cleared on each poll because shownTexts() appends. Otherwise a single callout
    // seen on two polls would count as two and end the wait too early.
    ASSERT_TRUE(waitFor([&] {
        callouts.clear();
        shownTexts(window()->contentItem(), "calloutText", callouts);
        return callouts.size() >= 2;
    })) << callouts.join(" | ").toStdString();
    EXPECT_TRUE(callouts.contains("目前連線無法穩定傳送 省電；因為家中仍有裝置連線，" + mac + " 會保留這組畫質。"))
        << callouts.join(" | ").toStdString();
    EXPECT_FALSE(item("calloutButton")) << "a held preset offers no lower one";

    QStringList notes;
    shownTexts(window()->contentItem(), "footnoteText", notes);
    EXPECT_TRUE(notes.contains("家中仍有裝置連線，" + mac + " 目前使用家中畫質 " + home + "。所有裝置都在外面時，才會套用這裡的設定。"))
        << notes.join(" | ").toStdString();
    shot("settings-away-home.png");
}

} // namespace
} // namespace tovi

namespace tovi {
namespace {

// The colour-mode picker against the reference host: its options in order, one switch per pick,
// and each pick either shown as the Mac's mode once it answers or said why not.
TEST_F(SettingsPanel, TheColourPickerOffersTheMacsModesAndEachPickTakesEffectOrSaysWhyNot) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    auto* picker = item("colorPicker");
    // Looked up again until it exists, since the picker is there only once the host's colour modes
    // are known.
    ASSERT_TRUE(waitFor([&] { return (picker = item("colorPicker")) != nullptr; })) << "the Mac offers colour modes";
    std::vector<std::string> offered;
    for (const auto& choice : picker->property("choices").toList()) offered.push_back(choice.toList().value(0).toString().toStdString());
    EXPECT_EQ(offered, (std::vector<std::string>{"一般 HEVC", "HDR 10-bit", "流暢 4:4:4"}));
    // Finds the picker afresh on each call, so no pointer goes stale if the panel rebuilds its
    // row. A missing picker gives a text that equals no mode, which lets a wait go on polling
    // instead of dereferencing null.
    const auto label = [&] {
        auto* shown = item("colorPicker");
        auto* text = shown ? findItem(shown, "pickerLabel") : nullptr;
        return text ? text->property("text").toString().toStdString() : std::string("<no picker>");
    };
    EXPECT_EQ(label(), "一般 HEVC");

    // Finds the row by its title among pickerItem0 to pickerItem3, so the pick does not depend on
    // the order of the modes, which is checked separately above.
    const auto pick = [&](const QString& title) {
        ASSERT_NO_FATAL_FAILURE(clickIn("colorPicker"));
        QQuickItem* choice = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (int i = 0; i < 4 && !choice; ++i)
                if (auto* row = findItem(window()->contentItem(), "pickerItem" + QString::number(i));
                    row && row->property("text").toString() == title)
                    choice = row;
            return choice != nullptr;
        })) << title.toStdString();
        QTest::mouseClick(window(), Qt::LeftButton, {}, choice->mapToScene(QPointF(choice->width() / 2, choice->height() / 2)).toPoint());
    };
    // The Mac's records of these kinds carry their one byte as "value", not as a "payload".
    const auto switches = [&](const std::string& kind) {
        std::vector<std::string> out;
        for (const auto& line : testing::hostRecord((folder / "host.jsonl").string()))
            if (line.value("kind", "") == kind) out.push_back(line.dump());
        return out;
    };
    const auto error = [&] { return section("colour").value("error").toString().toStdString(); };
    // Taken, or said why not where the picker stands; the same again on a second pick.
    for (int turn = 0; turn < 2; ++turn) {
        // The count is taken anew each turn, so the second pick must send a call of its own
        // whatever became of the first. If the first turn goes from 0 to 1, the second has to go
        // from 1 to 2.
        const auto sent = switches("toviMotionColor").size();
        ASSERT_NO_FATAL_FAILURE(pick("流暢 4:4:4"));
        ASSERT_TRUE(waitFor([&] { return switches("toviMotionColor").size() > sent; })) << "the pick reaches the Mac";
        EXPECT_EQ(switches("toviMotionColor").size(), sent + 1) << "one call per pick";
        ASSERT_TRUE(waitFor([&] { return label() == "流暢 4:4:4" || !error().empty(); }, 10'000))
            << "the pick took effect or said why not";
        // On the second turn the wait above may be met at once by the label or error left from the
        // first. This pause gives the new answer time to arrive before the label decides which
        // outcome is checked.
        QTest::qWait(1500);
        if (label() != "流暢 4:4:4") {
            ASSERT_TRUE(item("colourError"));
            EXPECT_FALSE(error().empty()) << "turn " << turn;
            EXPECT_EQ(item("colourError")->property("text").toString().toStdString(), error());
        }
    }
    shot("settings-colour-motion.png");

    // Taken before the two picks below, so the last check covers both: neither may send a motion
    // switch. The HDR count goes to 1 when HDR is picked and to 2 when the plain mode replaces it,
    // one switch on and one off.
    const auto motion = switches("toviMotionColor").size();
    ASSERT_NO_FATAL_FAILURE(pick("HDR 10-bit"));
    ASSERT_TRUE(waitFor([&] { return label() == "HDR 10-bit"; }, 10'000)) << error();
    EXPECT_EQ(switches("toviHDRState").size(), 1u);
    EXPECT_TRUE(error().empty()) << "a pick clears the last word";
    ASSERT_NO_FATAL_FAILURE(pick("一般 HEVC"));
    ASSERT_TRUE(waitFor([&] { return label() == "一般 HEVC"; }, 10'000));
    EXPECT_EQ(switches("toviHDRState").size(), 2u) << "only the mode that is on is switched off";
    EXPECT_EQ(switches("toviMotionColor").size(), motion);
}

// The full frame rate over a VPN is one of the viewport's inputs that send it at once, not after
// the debounce of a resize.
TEST_F(SettingsPanel, TheFullRateOverVPNSwitchSendsTheViewportAtOnce) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    // Lets a viewport still held by the debounce after opening go out before the count is taken;
    // arriving later, it would pass for the one the switch sends.
    QTest::qWait(600);
    const auto before = received("viewport").size();
    // Calls the model directly by method name, so scrolling and mouse handling take nothing from
    // the short time limit below. At 150 ms the limit is under the 250 ms debounce, so a viewport
    // sent through the debounce would come too late.
    QMetaObject::invokeMethod(panel(), "setSwitch", Q_ARG(QString, "highRefreshOverVPN"), Q_ARG(bool, true));
    EXPECT_TRUE(waitFor([&] { return received("viewport").size() > before; }, 150)) << "well before the 0.25 s debounce";
    QMetaObject::invokeMethod(panel(), "setSwitch", Q_ARG(QString, "highRefreshOverVPN"), Q_ARG(bool, false));
}

} // namespace
} // namespace tovi
