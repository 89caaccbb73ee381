// The program's windows as a person meets them, on a display against the reference host: a
// pairing link opened at start shows its confirmation; one click pairs and the live picture
// follows, its bar comes back from the corner toggle and a click and a key on it reach the Mac;
// a second window pairs nothing away from the first; after a new start the Mac is still
// saved and its row dials pinned to the saved key; pairing from the overlay over a running stream
// and the typed problems. Each screen is saved to build/screenshots/ for review.

#include "AppDisplayFixture.h"
#include "screens/common/Announcer.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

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
    // From the click to the picture the add area shows the link's pairing, never an empty card.
    bool emptyCard = false;
    const bool connected = waitFor([&] {
        emptyCard = emptyCard || findItem(window()->contentItem(), "addMacCard") != nullptr;
        return session().connected();
    }, 30'000);
    ASSERT_TRUE(connected) << session().statusText().toStdString() << " / " << session().pairingText().toStdString();
    EXPECT_FALSE(emptyCard) << "no add-a-Mac card between the confirmation and the picture";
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

    // The first stream shows its controls over the whole Mac screen; the corner toggle puts the
    // bar away and brings it back.
    ASSERT_TRUE(waitFor([&] { return session().client().active() == StreamSource::desktop(); }));
    ASSERT_TRUE(shows("topBar")) << "the bar is in view on a first stream";
    EXPECT_TRUE(shows("desktopButton"));
    EXPECT_TRUE(shows("settingsButton"));
    click("barToggle");
    ASSERT_TRUE(waitFor([&] { return !session().screenModel()->property("showsSessionBar").toBool(); }));
    click("barToggle");
    ASSERT_TRUE(waitFor([&] { return session().screenModel()->property("showsSessionBar").toBool(); }));
    ASSERT_TRUE(shows("topBar"));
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
    QMetaObject::invokeMethod(session().screenModel(), "openPairingOverlay");
    ASSERT_TRUE(shows("pairingOverlay"));
    EXPECT_TRUE(host->await(std::regex("pairing by ask refused: shown")));
    EXPECT_TRUE(waitFor([&] { return session().overlayAskLine().endsWith(" is showing a code now."); }))
        << session().overlayAskLine().toStdString();
    shot("app-pairing-overlay.png");
    // Esc closes the overlay and never reaches the Mac; the picture under the overlay cannot even
    // take the keyboard meanwhile.
    overlay->forceActiveFocus();
    EXPECT_FALSE(overlay->hasActiveFocus());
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
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(shows("streamScreen"));
    ASSERT_TRUE(livePicture());
    EXPECT_TRUE(store->savedMacs().empty());

    Announcer::forgetPosted();
    QMetaObject::invokeMethod(session().screenModel(), "openPairingOverlay");
    ASSERT_TRUE(shows("pairingOverlay"));
    auto* overlay = findItem(window()->contentItem(), "pairingOverlay");
    EXPECT_LT(overlay->opacity(), 1) << "the overlay fades in";
    EXPECT_TRUE(waitFor([&] { return overlay->opacity() == 1; }));
    const auto inputs = [&] {
        std::string out;
        for (const auto& line : testing::hostRecord((folder / "host.jsonl").string()))
            if (line.value("kind", "") == "input") out += line["payload"].dump() + " ";
        return out;
    };
    QTest::qWait(300); // what was sent before the overlay came is recorded
    const auto before = inputs();
    ASSERT_TRUE(waitFor([&] { return session().overlayAskLine().endsWith(" is showing a code now."); }))
        << session().overlayAskLine().toStdString();
    const auto spoken = [](const QString& line) {
        const auto& posted = Announcer::posted();
        return std::find(posted.begin(), posted.end(), line) != posted.end();
    };
    EXPECT_TRUE(waitFor([&] { return spoken(session().overlayAskLine()); })) << "a later ask line is spoken as written";
    EXPECT_FALSE(std::any_of(Announcer::posted().begin(), Announcer::posted().end(),
                             [](const QString& line) { return line.startsWith("Asking "); }))
        << "the first ask is only shown";
    // The card stands centred in the window, and stays there when its field takes the keys: no
    // on-screen keyboard covers it on this desktop, so "配對" is where the person saw it.
    auto* card = findItem(window()->contentItem(), "overlayCard");
    ASSERT_TRUE(card);
    const auto* area = card->parentItem();
    EXPECT_EQ(card->width(), 420);
    EXPECT_NEAR(card->x(), (area->width() - card->width()) / 2, 1);
    EXPECT_NEAR(card->y(), (area->height() - card->height()) / 2, 1);
    const double centred = card->y();
    shot("app-pairing-overlay-asked.png");
    auto* pair = findItem(window()->contentItem(), "overlayPair");
    ASSERT_TRUE(pair);
    EXPECT_GE(pair->width(), 88);
    EXPECT_GE(pair->height(), 44);
    auto* field = findItem(window()->contentItem(), "overlayCodeField");
    ASSERT_TRUE(field);
    click("overlayCodeField");
    ASSERT_TRUE(waitFor([&] { return field->property("inputFocus").toBool(); }));
    QTest::qWait(100);
    EXPECT_EQ(card->y(), centred) << "the card stays where the click landed";
    // A short code fails; the failure stays while the person retypes, until the next attempt.
    for (const char key : std::string("1234")) QTest::keyClick(window(), key);
    click("overlayPair");
    ASSERT_TRUE(waitFor([&] { return session().pairingKind() == "failed"; }));
    ASSERT_TRUE(shows("problemLine"));
    click("overlayCodeField");
    QTest::qWait(100);
    EXPECT_TRUE(findItem(card, "problemLine")) << "a click into the field changes nothing yet";
    QTest::keyClick(window(), Qt::Key_5);
    QTest::qWait(200);
    EXPECT_TRUE(findItem(card, "problemLine")) << "the problem stays while retyping";
    EXPECT_EQ(session().pairingKind(), "failed");
    // The code typed, with a dash and four digits too many, goes to the field and never to the Mac.
    click("overlayCodeField");
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Backspace);
    const auto digits = std::regex_replace(pairingCode, std::regex(" "), "");
    for (const char key : digits.substr(0, 4) + "-" + digits.substr(4) + "7777") QTest::keyClick(window(), key);
    EXPECT_EQ(field->property("text").toString().toStdString(), pairingCode) << "twelve digits in three groups";
    shot("app-pairing-overlay-code.png");
    // Between the press on "配對" and its release the card holds still, whatever changes its room.
    const auto pairAt = pair->mapToScene(QPointF(pair->width() / 2, pair->height() / 2)).toPoint();
    const double standing = card->y();
    QTest::mousePress(window(), Qt::LeftButton, {}, pairAt);
    window()->resize(window()->width(), window()->height() + 120);
    QTest::qWait(300);
    EXPECT_EQ(card->y(), standing) << "the card moved under the pointer";
    QTest::mouseRelease(window(), Qt::LeftButton, {}, pairAt);

    ASSERT_TRUE(waitFor([&] { return store->savedMacs().size() == 1; }, 20'000)) << session().pairingText().toStdString();
    ASSERT_TRUE(shows("overlayPaired"));
    EXPECT_TRUE(waitFor([&] { return spoken("已與 " + session().pairingText() + " 配對。"); })) << "the success is spoken";
    shot("app-pairing-overlay-paired.png");
    EXPECT_EQ(inputs(), before) << "no click, hover or key over the overlay reached the Mac";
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
    // With the overlay gone, keys reach the Mac again.
    auto* picture = findItem(window()->contentItem(), "inputOverlay");
    ASSERT_TRUE(picture);
    EXPECT_TRUE(waitFor([&] { return picture->hasActiveFocus(); }));
    QTest::keyClick(window(), Qt::Key_K);
    EXPECT_TRUE(waitFor([&] { return inputs().find(R"("text":{"_0":"k"})") != std::string::npos; })) << inputs();
}

TEST_F(AppDisplay, APairingLinkOpenedOverTheOverlayIsConfirmedThereAndPairsTheRunningSession) {
    startHost({"--open-door"});
    start();
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    QMetaObject::invokeMethod(session().screenModel(), "openPairingOverlay");
    ASSERT_TRUE(shows("pairingOverlay"));
    ASSERT_TRUE(waitFor([&] { return session().overlayAskLine().endsWith(" is showing a code now."); }));

    windows->open(QUrl(QString::fromStdString(link)));
    ASSERT_TRUE(shows("linkConfirmation")) << "the link is confirmed in the overlay";
    EXPECT_EQ(findItem(window()->contentItem(), "overlayCodeField"), nullptr);
    shot("app-pairing-overlay-link.png");
    click("linkPair");
    auto* title = findItem(window()->contentItem(), "overlayTitle");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->property("text").toString().startsWith("與 ")) << title->property("text").toString().toStdString();
    ASSERT_TRUE(waitFor([&] { return store->savedMacs().size() == 1; }, 20'000)) << session().pairingText().toStdString();
    EXPECT_TRUE(waitFor([&] { return findItem(window()->contentItem(), "pairingOverlay") == nullptr; }, 5'000));
    EXPECT_TRUE(session().connected()) << "the stream runs on";
    const auto kinds = recordedKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "hello"), 1) << "nothing was dialled again";
}

// A pairing link opened while a stream runs opens the pairing overlay over it, with the link's
// confirmation, putting away what was open; the bar stays, the link line gives way (it was spoken
// once when it came), and the confirmed link pairs the running session.
TEST_F(AppDisplay, APairingLinkOpenedOverARunningStreamOpensTheOverlay) {
    startHost({"--open-door", "--behind-after", "1", "--behind-for", "60"});
    start();
    ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
    ASSERT_TRUE(shows("streamScreen"));
    auto* model = session().screenModel();
    // The slow link's line comes over the picture and is handed to assistive technology once.
    Announcer::forgetPosted();
    ASSERT_TRUE(waitFor([&] { return findItem(window()->contentItem(), "linkLine") != nullptr; }, 10'000));
    const auto line = model->property("shownLinkLine").toString();
    EXPECT_TRUE(line.startsWith("目前連線無法穩定傳送 ")) << line.toStdString();
    EXPECT_TRUE(waitFor([&] { return std::count(Announcer::posted().begin(), Announcer::posted().end(), line) == 1; }));
    shot("app-stream-link-line.png");
    model->setProperty("drawerOpen", true);
    ASSERT_TRUE(model->property("drawerOpen").toBool());

    windows->open(QUrl(QString::fromStdString(link)));
    ASSERT_TRUE(shows("pairingOverlay")) << "the link opens the overlay over the stream";
    ASSERT_TRUE(shows("linkConfirmation"));
    EXPECT_FALSE(model->property("drawerOpen").toBool()) << "the drawer is put away";
    EXPECT_TRUE(model->property("showsSessionBar").toBool());
    EXPECT_TRUE(model->property("shownLinkLine").toString().isEmpty()) << "the link line gives way to the overlay";
    const auto kinds = recordedKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "pairingWanted"), 0) << "a pending link asks the Mac nothing";
    shot("app-stream-link-overlay.png");
    click("linkPair");
    ASSERT_TRUE(waitFor([&] { return store->savedMacs().size() == 1; }, 20'000)) << session().pairingText().toStdString();
    EXPECT_TRUE(waitFor([&] { return findItem(window()->contentItem(), "pairingOverlay") == nullptr; }, 5'000));
    EXPECT_TRUE(session().connected()) << "the stream runs on";
    EXPECT_FALSE(model->property("overlayShown").toBool());
    // The line is back, and not spoken a second time while it stayed.
    EXPECT_TRUE(waitFor([&] { return model->property("shownLinkLine").toString() == line; }));
    EXPECT_EQ(std::count(Announcer::posted().begin(), Announcer::posted().end(), line), 1);
}

TEST_F(AppDisplay, TypedPairingProblemsStandBesideTheirFields) {
    startHost();
    start();
    click("tovi.addMac");
    ASSERT_TRUE(shows("addMacCard"));
    click("pairButton");
    ASSERT_TRUE(shows("addressProblem"));
    EXPECT_EQ(session().pairingKind(), "failed");
    EXPECT_EQ(session().problemGroup(), "address");
    shot("app-add-mac-problem.png");
    click("addCancel");
    EXPECT_TRUE(shows("welcomeCard"));
    EXPECT_EQ(session().pairingKind(), "idle");
}

} // namespace
} // namespace tovi
