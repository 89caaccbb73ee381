// One session's Mac menus as the views use them: openings fetch afresh and find a menu again by
// its title, presses go out with their ids, the hub decides whose menus stand in the menu bar.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTest>
#include <QSignalSpy>

#include "screens/menus/MacMenuElements.h"
#include "screens/menus/MacMenuHub.h"
#include "screens/menus/MacMenuModel.h"
#include "session/MenuFetcher.h"
#include "support/PortFixture.h"
#include "testing/OffscreenApp.h"
#include "tovi/session/FetchMenu.h"
#include "tovi/session/PressMenuItem.h"

namespace tovi {
namespace {

// Sets the id and title alone; a test that needs a key or another field sets it on the result.
MacMenuItem item(std::string id, std::string title) {
    MacMenuItem out;
    out.id = std::move(id);
    out.title = std::move(title);
    return out;
}
// An unasked menu bar: it leaves answering unset, which sets it apart from the answers to a fetch
// built in the tests.
MacMenu bar(std::int64_t version, std::vector<MacMenuItem> menus) {
    MacMenu out;
    out.version = version;
    out.app = "Finder";
    out.menus = std::move(menus);
    return out;
}

// The model works on the fetcher without keeping it alive, so a test can end the connection by
// resetting this pointer. The windows list stands in for the application's windows, and a test
// changes it to decide whether the hub has a single window to serve.
struct MacMenuModelFixture : ::testing::Test {
    testing::PortFixture port;
    std::shared_ptr<MenuFetcher> fetcher = std::make_shared<MenuFetcher>(port.port());
    std::unique_ptr<MacMenuModel> model = std::make_unique<MacMenuModel>(fetcher);
    std::vector<QObject*> windows;
    QObject window;

    // The callback is set before the first bar arrives, so that the model hears of it. Tests start
    // from version 3 with File as id 1 and Edit as id 2, and no token used yet.
    void SetUp() override {
        MacMenuHub::shared().applicationWindows = [this] { return windows; };
        fetcher->changed = [this] { model->menusChanged(); };
        fetcher->receiveMenus(bar(3, {item("1", "File"), item("2", "Edit")}));
    }
    // The hub is shared by all tests and its callback captures this fixture, so it is replaced
    // before the fixture goes; otherwise a later test would call into a destroyed object.
    void TearDown() override {
        model.reset();
        MacMenuHub::shared().applicationWindows = [] { return std::vector<QObject*>(); };
    }
    // Returns a copy, so a test can hold an element from one menu bar and open it after a newer
    // bar has arrived.
    QVariantMap popup(int index) const { return model->popupMenus().at(index).toMap(); }
    // Every fetch sent since the fixture was made, oldest first, so the size also proves when none
    // went out.
    std::vector<FetchMenu> fetches() const {
        std::vector<FetchMenu> out;
        for (const auto& message : port.sentOf(StreamMessageKind::fetchMenu)) out.push_back(*message.as<FetchMenu>());
        return out;
    }
    static QVariantList rows(QObject* fill) { return fill->property("elements").toList(); }
};

TEST_F(MacMenuModelFixture, OpeningFetchesAndFindsAMovedMenuByItsTitle) {
    // Kept for the second opening below, where its id 1 and version 3 are out of date.
    const auto file = popup(0);
    // The caller owns the returned object. It is not ready until the answer arrives, and its rows
    // are read only after that.
    std::unique_ptr<QObject> fill(model->open(file));
    EXPECT_FALSE(fill->property("ready").toBool());
    ASSERT_EQ(fetches().size(), 1u);
    EXPECT_EQ(fetches()[0], (FetchMenu{3, "1", "File", 1}));

    // The answer names the token of the fetch, 1, and the version it was asked for; that ties it
    // to the waiting fill.
    MacMenu answer;
    answer.answering = 1;
    answer.version = 3;
    auto save = item("1.2", "Save & Close");
    save.key = "⌘S";
    answer.items = std::vector<MacMenuItem>{save};
    fetcher->receiveMenus(answer);
    ASSERT_TRUE(fill->property("ready").toBool());
    const auto row = rows(fill.get()).at(0).toMap();
    EXPECT_EQ(row.value("kind"), "action");
    // The title stays as the Mac sent it, because a press sends it back; only the text for display
    // has its ampersand doubled.
    EXPECT_EQ(row.value("title"), "Save & Close");
    EXPECT_EQ(row.value("text"), "Save && Close");
    EXPECT_EQ(row.value("subtitle"), "⌘S");

    // The row goes back as it came and is pressed with its id, version and the next token.
    model->press(row);
    // Fetches and presses draw tokens from one count: the fetch took 1, this press takes 2, and
    // the next fetch takes 3.
    const auto presses = port.sentOf(StreamMessageKind::pressMenuItem);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(*presses[0].as<PressMenuItem>(), (PressMenuItem{3, "1.2", "Save & Close", 2}));

    // A new version moved File to id 5: the menu built earlier is found by its title.
    fetcher->receiveMenus(bar(4, {item("5", "File")}));
    fill.reset(model->open(file));
    // The request carries the current version and id, 4 and "5", not those in the element that was
    // opened.
    ASSERT_EQ(fetches().size(), 2u);
    EXPECT_EQ(fetches()[1], (FetchMenu{4, "5", "File", 3}));
}

TEST_F(MacMenuModelFixture, MenusThatAreGoneSayWhy) {
    // Taken while Edit exists; the next bar has no menu of that id or title, so opening it can
    // find nothing to fetch.
    const auto edit = popup(1);
    fetcher->receiveMenus(bar(4, {item("1", "File")}));
    windows = {&window};
    MacMenuHub::shared().session(model.get(), &window);
    // The spy starts after the session is registered, so it counts only the rebuild caused by the
    // failed opening.
    QSignalSpy rebuilt(&MacMenuHub::shared(), &MacMenuHub::rebuilt);
    std::unique_ptr<QObject> fill(model->open(edit));
    EXPECT_EQ(rows(fill.get()).at(0).toMap().value("title"), "The menus changed. Open the menu again.");
    EXPECT_EQ(rebuilt.count(), 1) << "the focused session's bar is rebuilt";

    // Without a topLevelVersion the element counts as a submenu, and without an id there is
    // nothing to ask the Mac for. The row is a copy, so it has to be put back into the element
    // after the change.
    auto lost = edit;
    auto row = lost.value("row").toMap();
    row.insert("id", QVariant());
    lost.insert("row", row);
    lost.insert("topLevelVersion", QVariant());
    fill.reset(model->open(lost));
    EXPECT_EQ(rows(fill.get()).at(0).toMap().value("title"), "The menus changed. Open the menu again.");

    // With the fetcher gone the reason changes from altered menus to a lost connection, even for
    // an element that was already stale.
    fetcher.reset();
    fill.reset(model->open(edit));
    EXPECT_EQ(rows(fill.get()).at(0).toMap().value("title"), "Not connected.");
    EXPECT_TRUE(model->popupMenus().isEmpty());
    // None of the three openings sent a request; each was answered locally.
    EXPECT_TRUE(fetches().empty());
}

TEST_F(MacMenuModelFixture, TheBarCarriesTheMenusOfTheOnlyWindowsSession) {
    EXPECT_TRUE(model->barMenus().isEmpty()) << "registered nowhere";
    windows = {&window};
    MacMenuHub::shared().session(model.get(), &window);
    const auto menus = model->barMenus();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0].toMap().value("identifier"), "app.velnor.tovi.macmenu.1");
    // With no Window menu, the Mac's menus go after View and before Help, at index 2.
    EXPECT_EQ(model->barPlace({"app", "view", "help"}), 2);

    QObject second;
    // Changing the list notifies nobody; the hub reads it again when told to rebuild.
    windows = {&window, &second};
    MacMenuHub::shared().rebuild();
    EXPECT_TRUE(model->barMenus().isEmpty()) << "two windows: no Mac menus in the bar";
    EXPECT_EQ(model->barPlace({"app"}), -1);

    windows = {&window};
    MacMenuHub::shared().rebuild();
    EXPECT_EQ(model->barMenus().size(), 2);
    MacMenuHub::shared().session(model.get(), nullptr);
    EXPECT_TRUE(model->barMenus().isEmpty()) << "a session moved out of its window is shown nowhere";
    // Registered again so that the session has the bar before it is released; otherwise the empty
    // focus below would prove nothing.
    MacMenuHub::shared().session(model.get(), &window);
    model.reset();
    EXPECT_EQ(MacMenuHub::shared().focus(), nullptr) << "a released session is pruned";
}

TEST_F(MacMenuModelFixture, ViewsRebuildOnlyWhenTheTopLevelMenusChange) {
    QSignalSpy changed(model.get(), &MacMenuModel::topChanged);
    std::unique_ptr<QObject> fill(model->open(popup(0)));
    // The same version, ids and titles again: nothing to announce.
    fetcher->receiveMenus(bar(3, {item("1", "File"), item("2", "Edit")}));
    EXPECT_EQ(changed.count(), 0);
    // Only the app's name differs, which is enough to count as a change since the accessible name
    // is made from it. The signal comes later, so it is waited for.
    auto renamed = bar(3, {item("1", "File"), item("2", "Edit")});
    renamed.app = "Notes";
    fetcher->receiveMenus(renamed);
    EXPECT_TRUE(changed.wait(1000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->accessibleName(), "Notes menus");
}

// Menu bars faster than a person can see are shown as the newest, at most once an interval.
TEST_F(MacMenuModelFixture, AFloodOfMenuBarsRebuildsTheViewsAtMostOnceAnInterval) {
    QSignalSpy changed(model.get(), &MacMenuModel::topChanged);
    // The result of the wait is ignored: it only lets a pending change pass before the count
    // starts.
    changed.wait(MacMenuModel::rebuildInterval * 2); // the set-up's own change
    changed.clear();
    // No event loop runs during these 2,000 bars, so a timer cannot fire; at most one signal can
    // be sent directly.
    for (std::int64_t version = 4; version < 2004; ++version) fetcher->receiveMenus(bar(version, {item("1", "File")}));
    EXPECT_LE(changed.count(), 1);
    // A signal must still follow the flood, or the views would be left with an early bar. The
    // second wait gives any surplus signal time to show up.
    EXPECT_TRUE(changed.wait(1000));
    changed.wait(MacMenuModel::rebuildInterval * 2);
    EXPECT_LE(changed.count(), 2);
    EXPECT_EQ(popup(0).value("row").toMap().value("version").toLongLong(), 2003) << "the newest bar is shown";
}

// An opened menu of 5,000 items shows its first rows and counts the rest.
TEST_F(MacMenuModelFixture, AHugeMenuShowsItsFirstRowsAndCountsTheRest) {
    std::unique_ptr<QObject> fill(model->open(popup(0)));
    MacMenu answer;
    answer.version = 3;
    // The token is read from the fetch just sent, so the answer reaches this opening.
    answer.answering = fetches().back().token;
    std::vector<MacMenuItem> items;
    for (int i = 0; i < 5000; ++i) items.push_back(item("1." + std::to_string(i), "Item " + std::to_string(i)));
    answer.items = std::move(items);
    fetcher->receiveMenus(answer);
    const auto shown = rows(fill.get());
    // Two elements come on top of the limit, and the last of them is the note with the number left
    // out.
    ASSERT_EQ(shown.size(), qsizetype(MacMenuElements::shownLimit + 2));
    EXPECT_EQ(shown.back().toMap().value("title").toString(), QString("%1 more on the Mac").arg(5000 - MacMenuElements::shownLimit));
}

// The views' rows follow the menu bar by id: a new version alone changes no row, a renamed menu
// changes its row alone, a new or moved menu is put in without touching the rest.
TEST_F(MacMenuModelFixture, ANewMenuBarChangesOnlyTheRowsWhoseMenusChanged) {
    auto* rows = model->popupRows();
    // Checks the model's signals against its contents on every change and aborts at the first
    // mismatch, so wrong insert or remove indexes fail here even where no expectation looks.
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A key is the kind and the id, so one string shows the order, the identity and the titles of
    // all rows.
    const auto keys = [rows] {
        QStringList out;
        for (const auto& row : rows->rows()) out << row.key + "=" + row.element.value("title").toString();
        return out.join(" ");
    };
    const auto settle = [] { QTest::qWait(MacMenuModel::rebuildInterval * 2); };
    settle();
    ASSERT_EQ(keys(), "menu:1=File menu:2=Edit");
    // Made after the first settling, so the rows of the set-up's bar are not counted.
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged), inserted(rows, &QAbstractItemModel::rowsInserted),
        removed(rows, &QAbstractItemModel::rowsRemoved), reset(rows, &QAbstractItemModel::modelReset);
    const auto written = rows->rowsWritten();

    // Versions 4 to 39 differ in nothing but the number. The rows are left unwritten, so an
    // opening has to take the version from the fetcher: 39 is sent below.
    for (std::int64_t version = 4; version < 40; ++version) fetcher->receiveMenus(bar(version, {item("1", "File"), item("2", "Edit")}));
    settle();
    EXPECT_EQ(changed.count() + inserted.count() + removed.count() + reset.count(), 0) << "only the version changed";
    EXPECT_EQ(rows->rowsWritten(), written);
    std::unique_ptr<QObject> fill(model->open(rows->rows()[0].element));
    EXPECT_EQ(fetches().back(), (FetchMenu{39, "1", "File", 1})) << "an opening reads the current version";

    // Edit keeps id 2 and is updated in place at row 1; View is new and goes in at row 2. That
    // makes two rows written.
    fetcher->receiveMenus(bar(40, {item("1", "File"), item("2", "Edit Text"), item("3", "View")}));
    settle();
    EXPECT_EQ(keys(), "menu:1=File menu:2=Edit Text menu:3=View");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(rows->rowsWritten(), written + 2);

    // View moves first and Edit goes: File stays where it is, View is put in before it.
    fetcher->receiveMenus(bar(41, {item("3", "View"), item("1", "File")}));
    settle();
    EXPECT_EQ(keys(), "menu:3=View menu:1=File");
    // One more than before: View is written at its new place, while removing Edit and keeping File
    // write nothing.
    EXPECT_EQ(rows->rowsWritten(), written + 3);
    EXPECT_EQ(reset.count(), 0);

    // Stale: the note comes first and the menus turn into disabled rows.
    auto stale = bar(42, {item("3", "View"), item("1", "File")});
    stale.stale = true;
    fetcher->receiveMenus(stale);
    settle();
    // The kind is part of the key, so a menu that turns disabled is a different row with the same
    // id.
    EXPECT_EQ(keys(), "note:=Finder isn’t responding. separator:= disabled:3=View disabled:1=File");
    fetcher->tornDown();
    // Checked without settling: the end of the session empties the rows at once, not after the
    // interval.
    EXPECT_EQ(rows->count(), 0);
}

// The place is before Window if there is one, so the first case gives 3; with "app" alone it is
// the end, and with no menus it is 0. If the first Mac menu is already in the bar there is no
// place to give, which keeps it from being put in twice.
TEST(MacMenuBar, PlaceOfTheMacMenus) {
    struct Case {
        std::vector<std::string> menus;
        std::optional<std::size_t> at;
    };
    const std::string first = "app.velnor.tovi.macmenu.1";
    for (const auto& c : std::vector<Case>{{{"app", "file", "view", "window", "help"}, 3},
                                           {{"app", "window", "help"}, 1},
                                           {{"app"}, 1},
                                           {{}, 0},
                                           {{"app", first}, std::nullopt}})
        EXPECT_EQ(MacMenuBar::place(c.menus, first), c.at);
}

} // namespace
} // namespace tovi
