// The connect screen as a person meets it, on a display with two saved Macs listed for dialling
// away: groups made, renamed and removed from the filter menu, each filter's rows, a new group and
// a nickname from a row's menu, the name editor refusing a taken or empty name, the away tile and
// the view-only switch; both colour schemes saved to build/screenshots/.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QtQml/QQmlExtensionPlugin>

#include "AppUnderTest.h"
#include "tovi/pairing/PairLink.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::waitFor;

SavedMac savedMac(const std::string& macID, const std::string& name, double lastConnectedAt) {
    SavedMac mac;
    mac.macID = macID;
    mac.fingerprint = std::string(43, 'A');
    mac.name = name;
    mac.pairedAt = 1;
    mac.lastConnectedAt = lastConnectedAt;
    return mac;
}

// The colour a menu entry's title is drawn in.
QColor titleColor(QObject* entry) {
    auto* content = entry ? entry->property("contentItem").value<QQuickItem*>() : nullptr;
    return content ? content->property("color").value<QColor>() : QColor();
}

QObject* menuEntry(QObject* menu, int index) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

// A menu's rows as shown, top to bottom; a submenu shows as its title.
std::vector<std::string> menuTexts(QObject* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        auto* item = menuEntry(menu, i);
        out.push_back(item ? item->property("text").toString().toStdString() : "");
    }
    return out;
}

struct ConnectScreenDisplay : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-connect-screen-" + std::to_string(::getpid()));
    std::unique_ptr<testing::AppUnderTest> app;
    const QString desk = "deviceRow:remote:DESKDESKDESKDESK";
    const QString studio = "deviceRow:remote:STUDSTUDSTUDSTUD";

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        app = std::make_unique<testing::AppUnderTest>(folder);
        app->makeApplication();
        app->store->updateSavedMacs([](const std::vector<SavedMac>&) {
            return std::optional(std::vector<SavedMac>{savedMac("STUDSTUDSTUDSTUD", "Studio", 100),
                                                       savedMac("DESKDESKDESKDESK", "Desk Mac", 200)});
        });
        app->start();
        ASSERT_TRUE(app->shows(desk) && app->shows(studio)) << "saved Macs are listed for dialling away";
    }
    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(folder);
    }

    QString filter() const { return app->item("connectScreen")->property("filter").toString(); }
    QString title() const { return app->item("tovi.groupFilter")->property("title").toString(); }
    bool saveEnabled() const { return app->item("saveName")->isEnabled(); }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (const auto& row : app->session().visibleMacs(filter())) out.push_back(row.toMap().value("id").toString().toStdString());
        return out;
    }
};

TEST_F(ConnectScreenDisplay, GroupsAreMadeRenamedAndRemovedFromTheFilterMenu) {
    app->shot("connect-saved-light.png");
    ASSERT_TRUE(app->click("tovi.groupFilter"));
    ASSERT_TRUE(app->shows("filter.recent"));
    app->shot("connect-filter-menu-light.png");
    ASSERT_TRUE(app->click("filter.recent"));
    EXPECT_EQ(filter(), "recent");
    EXPECT_EQ(title(), "最近連線");
    EXPECT_EQ(listed(), (std::vector<std::string>{"remote:DESKDESKDESKDESK", "remote:STUDSTUDSTUDSTUD"})) << "newest first";

    // A new group: the editor opens empty, refuses spaces, saves the cleaned name and shows the group.
    ASSERT_TRUE(app->click("tovi.groupFilter"));
    ASSERT_TRUE(app->click("group.new"));
    ASSERT_TRUE(app->shows("nameSheet"));
    EXPECT_EQ(app->item("nameSheetTitle")->property("text").toString(), "新增群組");
    EXPECT_FALSE(saveEnabled());
    app->type("   ");
    EXPECT_FALSE(saveEnabled()) << "only spaces";
    app->type("  Work    Macs ");
    EXPECT_TRUE(saveEnabled());
    app->shot("connect-new-group-light.png");
    ASSERT_TRUE(app->click("saveName"));
    EXPECT_TRUE(app->gone("nameSheet"));
    ASSERT_EQ(app->store->deviceGroups().size(), 1u);
    const auto work = app->store->deviceGroups()[0];
    EXPECT_EQ(work.name, "Work Macs");
    EXPECT_EQ(filter(), "group:" + QString::fromStdString(work.id.string()));
    EXPECT_EQ(title(), "Work Macs");
    EXPECT_TRUE(listed().empty());
    ASSERT_TRUE(app->shows("emptyLine"));
    EXPECT_EQ(app->item("emptyLine")->property("text").toString(), "這個群組還沒有裝置");
    app->shot("connect-group-empty-light.png");

    // Renaming it: the editor starts from its name; another letter case of it is its own name.
    ASSERT_TRUE(app->click("tovi.groupFilter"));
    ASSERT_TRUE(app->shows("group.rename"));
    app->shot("connect-group-menu-light.png");
    ASSERT_TRUE(app->click("group.rename"));
    ASSERT_TRUE(app->shows("nameSheet"));
    EXPECT_EQ(app->item("nameSheetTitle")->property("text").toString(), "重新命名群組");
    EXPECT_EQ(app->item("nameSheet")->property("draft").toString(), "Work Macs");
    app->type("WORK MACS");
    EXPECT_TRUE(saveEnabled());
    ASSERT_TRUE(app->click("saveName"));
    EXPECT_TRUE(waitFor([&] { return title() == "WORK MACS"; }));

    // A second group may not take the first one's name in any letter case; cancel changes nothing.
    ASSERT_TRUE(app->click("tovi.groupFilter"));
    ASSERT_TRUE(app->click("group.new"));
    app->type("work macs");
    EXPECT_FALSE(saveEnabled());
    ASSERT_TRUE(app->click("nameCancel"));
    EXPECT_TRUE(app->gone("nameSheet"));
    EXPECT_EQ(app->store->deviceGroups().size(), 1u);

    // Removing the shown group: back to all Macs at once, the Macs kept.
    app->session().menuAction(studio.mid(10), "group", QString::fromStdString(work.id.string()));
    EXPECT_TRUE(waitFor([&] { return listed() == std::vector<std::string>{"remote:STUDSTUDSTUDSTUD"}; }));
    ASSERT_TRUE(app->click("tovi.groupFilter"));
    ASSERT_TRUE(app->shows("group.remove"));
    EXPECT_NE(titleColor(app->item("group.remove")), titleColor(app->item("group.rename"))) << "removing is destructive";
    ASSERT_TRUE(app->click("group.remove"));
    EXPECT_TRUE(waitFor([&] { return filter() == "all"; }));
    EXPECT_TRUE(app->store->deviceGroups().empty());
    EXPECT_EQ(app->store->savedMacs().size(), 2u);
    EXPECT_FALSE(app->store->savedMacs()[0].groupID);
    EXPECT_EQ(title(), "所有裝置");
}

TEST_F(ConnectScreenDisplay, ARowsMenuNamesTheMacAndMakesAGroupWithItInside) {
    ASSERT_TRUE(app->click(desk, Qt::RightButton));
    ASSERT_TRUE(app->click("menu.rename"));
    ASSERT_TRUE(app->shows("nameSheet"));
    EXPECT_EQ(app->item("nameSheetTitle")->property("text").toString(), "裝置暱稱");
    EXPECT_EQ(app->item("nameSheet")->property("draft").toString(), "Desk Mac");
    app->type("  Office ");
    app->shot("connect-nickname-light.png");
    ASSERT_TRUE(app->click("saveName"));
    EXPECT_TRUE(waitFor([&] { return app->session().shownName("DESKDESKDESKDESK") == "Office"; }));
    EXPECT_EQ(filter(), "all") << "a nickname leaves the filter";

    // A nickname of only spaces is saved and removes the nickname.
    ASSERT_TRUE(app->click(desk, Qt::RightButton));
    ASSERT_TRUE(app->click("menu.rename"));
    app->type("   ");
    EXPECT_TRUE(saveEnabled());
    ASSERT_TRUE(app->click("saveName"));
    EXPECT_TRUE(waitFor([&] { return app->session().shownName("DESKDESKDESKDESK") == "Desk Mac"; }));

    // A new group from the row: made, the Mac moved into it, the list filtered to it.
    ASSERT_TRUE(app->click(studio, Qt::RightButton));
    ASSERT_TRUE(app->item(studio));
    auto* groups = app->item(studio)->findChild<QObject*>("menu.groups");
    ASSERT_TRUE(groups);
    QMetaObject::invokeMethod(groups, "open");
    ASSERT_TRUE(app->click("menu.newGroup"));
    ASSERT_TRUE(app->shows("nameSheet"));
    EXPECT_EQ(app->item("nameSheetTitle")->property("text").toString(), "新增群組");
    EXPECT_EQ(app->item("nameSheet")->property("draft").toString(), "");
    app->type(QString(70, QChar('x')));
    ASSERT_TRUE(app->click("saveName"));
    ASSERT_TRUE(waitFor([&] { return app->store->deviceGroups().size() == 1; }));
    const auto made = app->store->deviceGroups()[0];
    EXPECT_EQ(made.name, std::string(64, 'x')) << "cut to 64 characters";
    EXPECT_EQ(app->store->savedMacs()[0].groupID, made.id);
    EXPECT_EQ(filter(), "group:" + QString::fromStdString(made.id.string()));
    EXPECT_EQ(listed(), std::vector<std::string>{"remote:STUDSTUDSTUDSTUD"});
    EXPECT_TRUE(app->shows(studio));
    EXPECT_TRUE(app->gone(desk));
}

TEST_F(ConnectScreenDisplay, ThePickerMarksOnlyTheShownFilterAlsoWhenItIsChosenAgain) {
    const ToviMacGroup work{Uuid::random(), "Work"};
    app->store->updateDeviceGroups([&](const std::vector<ToviMacGroup>&) { return std::optional(std::vector{work}); });
    const QString workOption = "filter.group:" + QString::fromStdString(work.id.string());
    auto marked = [&] {
        std::vector<QString> out;
        for (const auto& option : {QString("filter.all"), QString("filter.recent"), workOption})
            if (app->item(option) && app->item(option)->property("checked").toBool()) out.push_back(option);
        return out;
    };
    for (const auto& option : {QString("filter.all"), QString("filter.recent"), QString("filter.recent"), workOption, workOption,
                               QString("filter.all")}) {
        ASSERT_TRUE(app->click("tovi.groupFilter"));
        ASSERT_TRUE(app->click(option)) << option.toStdString();
        ASSERT_TRUE(app->click("tovi.groupFilter"));
        ASSERT_TRUE(app->shows(workOption));
        EXPECT_EQ(marked(), std::vector<QString>{option}) << "after choosing " << option.toStdString();
        QTest::keyClick(app->window(), Qt::Key_Escape);
        QTest::qWait(200);
    }
}

TEST_F(ConnectScreenDisplay, ARowsMenuShowsItsEntriesInOrderWithTheGroupsInTheirSubmenu) {
    using V = std::vector<std::string>;
    const ToviMacGroup work{Uuid::random(), "Work"}, home{Uuid::random(), "Home"};
    app->store->updateDeviceGroups([&](const std::vector<ToviMacGroup>&) { return std::optional(std::vector{work, home}); });
    app->session().menuAction(desk.mid(10), "group", QString::fromStdString(home.id.string()));
    auto open = [&](const QString& row) -> QObject* {
        if (!app->click(row, Qt::RightButton)) return nullptr;
        auto* menu = app->item(row)->findChild<QObject*>("deviceMenu");
        return menu && waitFor([&] { return menu->property("opened").toBool(); }) ? menu : nullptr;
    };
    auto* menu = open(desk);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuTexts(menu), (V{"連線", "在桌面建立捷徑", "裝置暱稱…", "移至群組", "僅傳送檔案", "忘記 Desk Mac"}));
    EXPECT_NE(titleColor(menuEntry(menu, 5)), titleColor(menuEntry(menu, 0))) << "forgetting is destructive";
    auto* groups = app->item(desk)->findChild<QObject*>("menu.groups");
    ASSERT_TRUE(groups);
    EXPECT_EQ(menuTexts(groups), (V{"未分組", "Work", "\u2713 Home", "新增群組…"}));
    app->shot("connect-row-menu-light.png");
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); }));

    // Built afresh on every opening: the other Mac, in no group, has no check mark.
    menu = open(studio);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuTexts(menu), (V{"連線", "在桌面建立捷徑", "裝置暱稱…", "移至群組", "僅傳送檔案", "忘記 Studio"}));
    groups = app->item(studio)->findChild<QObject*>("menu.groups");
    ASSERT_TRUE(groups);
    EXPECT_EQ(menuTexts(groups), (V{"未分組", "Work", "Home", "新增群組…"}));
    app->setDark(true);
    app->shot("connect-row-menu-dark.png");
}

TEST_F(ConnectScreenDisplay, ARowsMenuOpensOnEveryRightClick) {
    // Closed by Esc (the window has the keyboard, as a person's window has), then by a click
    // beside it, twice each.
    app->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->window()));
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(app->click(desk, Qt::RightButton));
        auto* menu = app->item(desk)->findChild<QObject*>("deviceMenu");
        ASSERT_TRUE(menu);
        ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }, 3'000)) << "right click " << round + 1;
        EXPECT_EQ(menu->property("count").toInt(), 6) << "right click " << round + 1;
        if (round % 2 == 0) QTest::keyClick(app->window(), Qt::Key_Escape);
        else QTest::mouseClick(app->window(), Qt::LeftButton, {}, QPoint(5, app->window()->height() - 5));
        ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); }, 3'000)) << "right click " << round + 1;
    }
}

TEST_F(ConnectScreenDisplay, TheRowsShortcutEntryWritesTheFileAndSaysEveryFailureInChinese) {
    // This test's own home: its Desktop, and the desktop entry and file types the plug-in binds.
    const auto home = folder / "home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    const auto shortcut = [&] {
        app->session().closeShortcutPrompt();
        app->session().menuAction(desk.mid(10), "shortcut", "");
        std::string shown;
        EXPECT_TRUE(waitFor([&] { return !(shown = app->session().shortcutMessage().toStdString()).empty(); }, 30'000));
        return shown;
    };
    EXPECT_EQ(shortcut(), "無法完成桌面捷徑設定。找不到桌面資料夾。");

    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EQ(shortcut(), "已在桌面建立「Velnor Tovi - Desk Mac.velnortovi」。") << "the program's own key-store plug-in binds it";
    EXPECT_TRUE(std::filesystem::exists(home / "Desktop" / "Velnor Tovi - Desk Mac.velnortovi"));
    ASSERT_TRUE(app->shows("shortcutAlert"));
    app->shot("connect-shortcut-made-light.png");
    EXPECT_EQ(shortcut(), "無法完成桌面捷徑設定。桌面上已有同名的檔案。") << "the file is never replaced";
}

TEST_F(ConnectScreenDisplay, TheWelcomeCardKeepsItsLinesInsideItInANarrowWindow) {
    app->store->updateSavedMacs([](const std::vector<SavedMac>&) { return std::optional(std::vector<SavedMac>{}); });
    ASSERT_TRUE(app->shows("welcomeCard"));
    app->window()->resize(340, 800);
    QTest::qWait(300);
    auto* card = app->item("welcomeCard");
    auto* hint = app->item("welcomeHint");
    ASSERT_TRUE(card && hint);
    const auto right = hint->mapToItem(card, QPointF(hint->property("contentWidth").toDouble(), 0)).x();
    EXPECT_LE(right, card->width()) << "the hint runs out of its card";
    app->shot("connect-welcome-narrow-light.png");
    app->setDark(true);
    app->shot("connect-welcome-narrow-dark.png");
}

// A window opened while Macs are saved never greets a first Mac, not even in the seconds before
// their rows come; a saved Mac on this computer is not called away, one elsewhere is.
TEST_F(ConnectScreenDisplay, ANewWindowWithSavedMacsNeverWelcomesAFirstMacAndAMacHereIsNotAway) {
    app->store->updateSavedMacs([](const std::vector<SavedMac>& list) {
        auto out = list;
        auto here = savedMac("HEREHEREHEREHERE", "Here", 300);
        here.remotePort = 7455;
        here.typedAddresses = std::vector<MacAddress>{MacAddress{"127.0.0.1", std::int64_t{7455}, std::string(MacAddress::lan), ""}};
        out.push_back(here);
        return std::optional(out);
    });
    app->start();
    const QString here = "deviceRow:remote:HEREHEREHEREHERE";
    bool welcomed = false, firstMac = false;
    waitFor([&] {
        welcomed = welcomed || app->item("welcomeCard");
        auto* heading = app->item("listHeading");
        firstMac = firstMac || (heading && heading->property("text").toString() == "接上第一台 Mac");
        return app->item(here) != nullptr;
    });
    EXPECT_FALSE(welcomed) << "no welcome card while Macs are saved";
    EXPECT_FALSE(firstMac) << "the heading never asks for a first Mac";
    ASSERT_TRUE(app->shows(here));
    EXPECT_EQ(app->item("listHeading")->property("text").toString(), "選一台，開始工作");
    const auto line = [&](const QString& row) {
        auto* item = testing::findItem(app->item(row), "routeLine");
        return item ? item->property("text").toString() : QString();
    };
    EXPECT_EQ(line(here), "這台電腦 · 點一下連線");
    EXPECT_EQ(line(desk), "外出連線");
    app->shot("connect-saved-here-light.png");
}

TEST_F(ConnectScreenDisplay, TheAwayTileAndTheViewOnlySwitchInBothSchemes) {
    ASSERT_TRUE(app->shows("tovi.tailscale"));
    ASSERT_TRUE(app->click("tovi.tailscale"));
    EXPECT_TRUE(app->item("connectScreen")->property("showingTailscale").toBool());
    EXPECT_EQ(app->session().content(), "connect");
    // The tile's guide closes again onto the screen.
    ASSERT_TRUE(app->click("tovi.guide.close"));
    ASSERT_TRUE(app->gone("tailscaleGuide"));

    ASSERT_TRUE(app->click("viewOnlySwitch"));
    EXPECT_TRUE(app->session().viewOnly()) << "set before any session";

    app->setDark(true);
    app->shot("connect-saved-dark.png");
    ASSERT_TRUE(app->click("tovi.groupFilter"));
    ASSERT_TRUE(app->shows("filter.recent"));
    app->shot("connect-filter-menu-dark.png");
    ASSERT_TRUE(app->click("group.new"));
    ASSERT_TRUE(app->shows("nameSheet"));
    app->type("Trips & <b>Co</b>");
    app->shot("connect-new-group-dark.png");
    ASSERT_TRUE(app->click("saveName"));
    // A name is shown as written: no markup, "&" kept. (The window sets its scheme again on the
    // session's news.)
    app->setDark(true);
    ASSERT_TRUE(app->click("tovi.groupFilter"));
    ASSERT_TRUE(app->shows("group.rename"));
    app->shot("connect-group-menu-dark.png");
    ASSERT_TRUE(app->click("filter.all"));

    // The narrow arrangement: one column, the tile under the list.
    app->window()->resize(600, 900);
    QTest::qWait(200);
    app->shot("connect-narrow-dark.png");
    app->setDark(false);
    app->shot("connect-narrow-light.png");

    // Under 400 points the side margins shrink to 22; from 821 the two columns return.
    const auto heroLeft = [&] { return app->item("hero")->mapToScene({}).x(); };
    app->window()->resize(380, 800);
    EXPECT_TRUE(waitFor([&] { return heroLeft() == 22; })) << heroLeft();
    app->shot("connect-phone-light.png");
    // Taller than the window: while it moves, the indicator shows where.
    ASSERT_TRUE(app->shows("connectScrollIndicator"));
    auto* indicator = app->item("connectScrollIndicator");
    auto* scroller = indicator->parentItem();
    QMetaObject::invokeMethod(scroller, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -1500));
    EXPECT_TRUE(waitFor([&] { return indicator->property("active").toBool(); }));
    app->shot("connect-phone-scrolled-light.png");
    app->window()->resize(400, 800);
    EXPECT_TRUE(waitFor([&] { return heroLeft() == 30; })) << heroLeft();
    app->window()->resize(820, 700);
    EXPECT_TRUE(waitFor([&] { return !app->item("connectScreen")->property("wide").toBool(); }));
    app->window()->resize(821, 700);
    EXPECT_TRUE(waitFor([&] { return app->item("connectScreen")->property("wide").toBool(); }));
    app->shot("connect-821-light.png");
}

TEST_F(ConnectScreenDisplay, EscClosesTheAddCardWhereverTheFocusIs) {
    ASSERT_TRUE(app->click("pairAnother"));
    ASSERT_TRUE(app->shows("addMacCard"));
    EXPECT_EQ(app->item("addTitle")->property("text").toString(), "配對 Mac");
    app->shot("connect-add-card-light.png");
    QTest::keyClick(app->window(), Qt::Key_Escape);
    EXPECT_TRUE(app->gone("addMacCard")) << "no field was focused";
    EXPECT_FALSE(app->item("connectScreen")->property("adding").toBool());

    // With the typing in a field, Esc still closes the card, and the list is back.
    ASSERT_TRUE(app->click("pairAnother"));
    ASSERT_TRUE(app->click("addressField"));
    app->type("100.64.0.9");
    QTest::keyClick(app->window(), Qt::Key_Escape);
    EXPECT_TRUE(app->gone("addMacCard"));
    EXPECT_TRUE(app->shows(desk));
}

TEST_F(ConnectScreenDisplay, ARefusedLinkLeavesTheScreenAsItWas) {
    const auto link = QString::fromStdString(PairLink::make(Bytes(32, 7), Bytes(16, 9), "Attic", 7455, {}).url());
    const auto refuse = [&](bool byKey) {
        EXPECT_EQ(app->item("addTitle")->property("text").toString(), "配對 Mac");
        if (byKey) QTest::keyClick(app->window(), Qt::Key_Escape);
        else EXPECT_TRUE(app->click("linkCancel"));
        EXPECT_TRUE(app->gone("linkConfirmation"));
        EXPECT_FALSE(app->session().hasPendingLink());
    };
    // Opened while the list shows: the confirmation comes up at once; refused, the list is back.
    app->windows->open(QUrl(link));
    ASSERT_TRUE(app->shows("linkConfirmation"));
    refuse(false);
    EXPECT_TRUE(app->shows(desk));
    EXPECT_EQ(app->item("addMacCard"), nullptr);

    // Opened over the add card: the confirmation takes the card's place; refused by Esc, whatever
    // has focus, the card is back.
    ASSERT_TRUE(app->click("pairAnother"));
    ASSERT_TRUE(app->shows("addMacCard"));
    app->windows->open(QUrl(link));
    ASSERT_TRUE(app->shows("linkConfirmation"));
    refuse(true);
    EXPECT_TRUE(app->shows("addMacCard"));
}

} // namespace
} // namespace tovi
