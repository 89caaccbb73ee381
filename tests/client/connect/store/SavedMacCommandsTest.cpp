// What an opened shortcut file or pairing link means for a window: a prompt or a pending link,
// never a dial.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "connect/SavedMacs.h"
#include "connect/store/SavedMacCommands.h"
#include "support/SavedMacSample.h"

using namespace tovi;
using sample::savedMac;

namespace {

// The fixture is also the session that the commands talk to, so a test can set what they are told
// and see what they called. Members are built in this order because store needs the folder's path
// and commands needs store.
struct Fixture : ::testing::Test, SavedMacCommands::Session {
    QTemporaryDir folder;
    SavedMacStore store{folder.filePath(QStringLiteral("tovi.conf"))};
    SavedMacCommands commands{store, *this};
    // Read anew through connected() at every opening, so a test can flip it halfway.
    bool isConnected = false;

    bool connected() const override { return isConnected; }
    std::optional<std::string> listedName(const std::string& macID) const override {
        if (macID == listedID) return std::string("Desk");
        return std::nullopt;
    }
    void forgetSession(const std::string& macID) override { forgotten.push_back(macID); }
    std::string listedID = "YYYYYYYYYYYYYYYY"; // a row on the network, never saved
    std::vector<std::string> forgotten;
    void setStatus(const std::string& status) override { statuses.push_back(status); }
    std::vector<std::string> statuses;

    // The stream is a temporary, closed at the end of its statement, so the bytes are on disk
    // before the URL is returned. With the default name each call overwrites the file of the call
    // before.
    QUrl shortcut(const std::string& bytes, const QString& name = QStringLiteral("Velnor Tovi - S.velnortovi")) {
        const QString path = folder.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return QUrl::fromLocalFile(path);
    }
    // An ASSERT cannot be used in a function that returns a value. After a failed EXPECT an empty
    // prompt is returned, since std::get on another alternative would throw.
    ToviShortcutPrompt prompt(const QUrl& url) {
        auto opened = commands.open(url);
        EXPECT_TRUE(std::holds_alternative<ToviShortcutPrompt>(opened)) << url.toString().toStdString();
        return std::holds_alternative<ToviShortcutPrompt>(opened) ? std::get<ToviShortcutPrompt>(opened) : ToviShortcutPrompt{};
    }
};

} // namespace

TEST_F(Fixture, AShortcutOffersItsSavedMacUnlessItCannotBeUsedOrASessionIsUp) {
    auto studio = savedMac(1, "Studio", 1), twin = savedMac(2, "Studio", 2), gone = savedMac(3, "Gone", 3),
         rekeyed = savedMac(4, "Rekeyed", 4);
    gone.revoked = true;
    rekeyed.newKey = true;
    store.updateSavedMacs([&](const auto&) { return std::vector<SavedMac>{studio, twin, gone, rekeyed}; });

    const auto offer = prompt(shortcut(twin.macID, QStringLiteral("Velnor Tovi - Twin.VELNORTOVI")));
    // The ID inside the file decides, not the file's name: twin was paired after studio, at 2
    // against 1, hence the number.
    EXPECT_EQ(offer.message, "Studio (2)");
    EXPECT_EQ(offer.macID, twin.macID);
    EXPECT_NE(prompt(shortcut(twin.macID)).id, offer.id); // every opening is a new prompt

    EXPECT_EQ(prompt(shortcut(gone.macID)).message, SavedMacCommands::unusableShortcut);
    EXPECT_EQ(prompt(shortcut(rekeyed.macID)).message, SavedMacCommands::unusableShortcut);
    EXPECT_EQ(prompt(shortcut("ZZZZZZZZZZZZZZZZ")).message, SavedMacCommands::unusableShortcut);
    // The file must hold exactly the ID. Nothing is trimmed, so a single newline at the end makes
    // it unreadable.
    EXPECT_EQ(prompt(shortcut(studio.macID + "\n")).message, SavedMacCommands::unreadableShortcut);
    EXPECT_EQ(prompt(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.velnortovi")))).message,
              SavedMacCommands::unreadableShortcut);

    isConnected = true;
    const auto during = prompt(shortcut(studio.macID));
    EXPECT_EQ(during.message, SavedMacCommands::shortcutDuringSession);
    // Without a macID the prompt has no Mac to offer. The last check below shows the order of the
    // tests: an unusable Mac is reported as such even while a session is up.
    EXPECT_EQ(during.macID, std::nullopt);
    EXPECT_EQ(prompt(shortcut(gone.macID)).message, SavedMacCommands::unusableShortcut);
}

TEST_F(Fixture, ALinkBecomesAPendingLinkOrItsFailureAndOtherURLsAreIgnored) {
    const auto link = PairLink::make(Bytes(32, 7), Bytes(16, 9), "Studio", 7455, {});
    const auto text = QString::fromStdString(link.url());
    auto upper = text;
    // Only the ten letters of the scheme change, because the parsed link must still equal the
    // original.
    upper.replace(0, 10, QStringLiteral("VELNORTOVI"));
    for (const auto& url : {QUrl(text), QUrl(upper)}) {
        const auto opened = commands.open(url);
        ASSERT_TRUE(std::holds_alternative<PairLink>(opened)) << url.toString().toStdString();
        EXPECT_EQ(std::get<PairLink>(opened), link);
    }
    // The right scheme with the wrong content is a failure to report, while a foreign scheme or
    // file ending is passed over without any prompt.
    const auto notALink = commands.open(QUrl(QStringLiteral("velnortovi://elsewhere")));
    ASSERT_TRUE(std::holds_alternative<PairLink::Failure>(notALink));
    EXPECT_EQ(std::get<PairLink::Failure>(notALink).kind, PairLink::Failure::Kind::notALink);
    EXPECT_TRUE(std::holds_alternative<SavedMacCommands::Ignored>(commands.open(QUrl(QStringLiteral("https://x.invalid/")))));
    EXPECT_TRUE(std::holds_alternative<SavedMacCommands::Ignored>(commands.open(shortcut("x", QStringLiteral("a.txt")))));
}

// Every forget shows its line, naming the saved Mac, else the listed row, else "the Mac".
TEST_F(Fixture, ForgettingAlwaysShowsItsLine) {
    const auto studio = savedMac(1, "Studio", 1);
    store.updateSavedMacs([&](const auto&) { return std::vector<SavedMac>{studio}; });
    commands.forget("ZZZZZZZZZZZZZZZZ");
    ASSERT_EQ(statuses.size(), 1u) << "never saved, still forgotten";
    EXPECT_EQ(statuses[0], SavedMacCommands::forgotText("the Mac"));
    EXPECT_EQ(store.savedMacs().size(), 1u);
    commands.forget(listedID);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[1], SavedMacCommands::forgotText("Desk"));
    commands.forget(studio.macID);
    ASSERT_EQ(statuses.size(), 3u);
    // The line names the Mac although its record is gone by now, so the name has to be looked up
    // before the removal.
    EXPECT_EQ(statuses[2], SavedMacCommands::forgotText("Studio"));
    EXPECT_TRUE(store.savedMacs().empty());
    // The session is told of each forget in order, whether or not the Mac was saved.
    EXPECT_EQ(forgotten, (std::vector<std::string>{"ZZZZZZZZZZZZZZZZ", listedID, studio.macID}));
}
