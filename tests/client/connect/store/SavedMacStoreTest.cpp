// The store over real settings files: what survives damaged values, crashed writes and several
// windows, and that nothing that could not be read is ever overwritten.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "connect/SavedMacs.h"
#include "connect/store/SavedMacCommands.h"
#include "connect/store/SavedMacStore.h"
#include "connect/store/SettingsFile.h"
#include "support/SavedMacSample.h"

using namespace tovi;
using sample::savedMac;

namespace {

const QString macsKey = QString::fromLatin1(SavedMacStore::savedMacsKey);
// Where the store puts a value it could not read in full. The suffix is spelled out here, so
// changing it in the store means changing it here too.
const QString backupKey = macsKey + QStringLiteral(".unreadable");

std::vector<std::string> names(const std::vector<SavedMac>& list) {
    std::vector<std::string> out;
    for (const auto& mac : list) out.push_back(mac.name);
    return out;
}

// Gives each test its own folder and a way to the settings that bypasses the store: stored and put
// go through QSettings, bytes and rewrite through the raw file.
class StoreFile : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Needs folder to be built first. The velnor subfolder does not exist yet, so whoever writes
    // first has to create it.
    QString file = folder.filePath(QStringLiteral("velnor/tovi.conf"));

    QVariant stored(const QString& key) const { return QSettings(file, QSettings::IniFormat).value(key); }
    void put(const QString& key, const QVariant& value) {
        // The QSettings destructor writes pending changes, so the value is in the file when put
        // returns.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(key, value);
    }
    QByteArray bytes() const {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    void rewrite(const QByteArray& contents) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
    }
    // Dereferences the optional unchecked, so the list must be encodable.
    static QString text(const std::vector<SavedMac>& list) { return QString::fromStdString(*SavedMacs::encode(list)); }
};

// A window's session object, as far as the saved-Mac commands ask it.
struct Window : SavedMacCommands::Session {
    SavedMacStore& store;
    SavedMacCommands commands{store, *this};
    std::vector<SavedMac> shown; // what the window lists: refreshed on every change of the store
    std::string status;
    bool isConnected = false;

    explicit Window(SavedMacStore& s) : store(s), shown(s.savedMacs()) {
        // The connection lasts as long as the store and its lambda holds this Window's address, so
        // a Window must stay in place and the store must not change after the Window is gone. In
        // the test below the windows are declared after the store and therefore end first.
        QObject::connect(&store, &SavedMacStore::savedMacsChanged, &store, [this] { shown = store.savedMacs(); });
    }
    bool connected() const override { return isConnected; }
    std::optional<std::string> listedName(const std::string&) const override { return std::nullopt; }
    void forgetSession(const std::string&) override {}
    void setStatus(const std::string& text) override { status = text; }
};

} // namespace

TEST_F(StoreFile, StoredValuesKeepEveryReadableRecordAndTheUnreadableValueUnderABackupKey) {
    const auto a = savedMac(1, "A", 1), b = savedMac(2, "B", 2);
    const QString good = text({a, b});
    QString oneBad = good;
    const QString port = QStringLiteral("\"remotePort\":7455");
    oneBad.replace(oneBad.indexOf(port), port.size(), QStringLiteral("\"remotePort\":\"7455\"")); // the first record only
    std::vector<SavedMac> seventeen;
    // Seventeen is one over SavedMacs::limit; the dates run from 0 to 16.
    for (int i = 0; i < 17; ++i) seventeen.push_back(savedMac(std::uint8_t(10 + i), "M" + std::to_string(i), i));
    QByteArray badBytes = good.toUtf8();
    badBytes.replace("\"B\"", "\"B\xff\"");
    struct Case {
        const char* name;
        QVariant value;
        std::vector<std::string> kept;
        // Whether the original value is expected under the backup key. This also holds when every
        // record was kept but bytes had to be replaced, since the list in memory then differs from
        // what was stored.
        bool backedUp;
    } cases[] = {
        {"good", good, {"A", "B"}, false},
        {"one bad record among good ones", oneBad, {"B"}, true},
        {"a number", 42, {}, true},
        {"a list of texts", QStringList{QStringLiteral("["), QStringLiteral("]")}, {}, true},
        {"bytes with ill-formed UTF-8", badBytes, {"A", "B\uFFFD"}, true},
        {"bytes, well formed", good.toUtf8(), {"A", "B"}, false},
        {"more than the cap", text(seventeen), names(seventeen), false}, // reading never drops a record
    };
    for (const auto& c : cases) {
        // Starts each case without a file; otherwise a backup key from the case before would still
        // be there.
        QFile::remove(file);
        put(macsKey, c.value);
        SavedMacStore store(file);
        EXPECT_EQ(names(store.savedMacs()), c.kept) << c.name;
        EXPECT_EQ(stored(backupKey).isValid(), c.backedUp) << c.name;
        if (c.backedUp) {
            EXPECT_EQ(stored(backupKey), c.value) << c.name;
        }
        // A new pairing is stored; the unreadable value stays kept, and the cap holds the new record.
        const auto fresh = savedMac(99, "New", -1);
        // The date -1 is earlier than all others, so New would be the first to go if the cap went
        // by date alone. From seventeen records plus New, sixteen must remain with New at the end.
        ASSERT_TRUE(store.updateSavedMacs([&](const auto& list) { return SavedMacs::adding(fresh, list); })) << c.name;
        const auto reread = SavedMacs::read(stored(macsKey).toString().toStdString());
        // The update has replaced the damaged value with a complete list, so the next start finds
        // nothing to back up.
        EXPECT_TRUE(reread.whole) << c.name;
        EXPECT_EQ(reread.macs, store.savedMacs()) << c.name;
        EXPECT_EQ(store.savedMacs().back().name, "New") << c.name;
        EXPECT_LE(store.savedMacs().size(), SavedMacs::limit) << c.name;
        if (c.backedUp) {
            EXPECT_EQ(stored(backupKey), c.value) << c.name;
        }
    }
}

TEST_F(StoreFile, AFurtherDistinctUnreadableValueIsKeptBesideTheFirst) {
    // Building the store is enough to make the backup; no update is needed.
    put(macsKey, QStringLiteral("[{broken"));
    { SavedMacStore store(file); }
    { SavedMacStore store(file); } // the same value again: kept once
    put(macsKey, QStringLiteral("[{also broken"));
    { SavedMacStore store(file); }
    EXPECT_EQ(stored(backupKey).toString(), "[{broken");
    EXPECT_EQ(stored(backupKey + QStringLiteral(".2")).toString(), "[{also broken");
    // A third key would mean that the repeated value had been kept twice.
    EXPECT_FALSE(stored(backupKey + QStringLiteral(".3")).isValid());
}

TEST_F(StoreFile, IllFormedUTF8InTheFileIsReplaced) {
    put(macsKey, text({savedMac(1, "Studio", 1)}));
    QByteArray contents = bytes();
    // Without this check a name written in another form would leave the replace below with nothing
    // to do, and the test would pass or fail for the wrong reason.
    ASSERT_TRUE(contents.contains("Studio"));
    contents.replace("Studio", "St\xff\xfeudio");
    // Here the file itself is damaged, not a value passed through QSettings, so the bad bytes are
    // met while the file is being parsed. How many replacement characters result is left open
    // below.
    rewrite(contents);
    SavedMacStore store(file);
    ASSERT_EQ(store.savedMacs().size(), 1u);
    EXPECT_EQ(store.savedMacs()[0].name.substr(0, 2), "St");
    EXPECT_NE(store.savedMacs()[0].name.find("\uFFFD"), std::string::npos);
}

TEST_F(StoreFile, AFileCutOffByACrashedWriteKeepsEverythingBeforeTheCut) {
    const auto a = savedMac(1, "A", 1), b = savedMac(2, "B", 2), c = savedMac(3, "C", 3);
    const ToviMacGroup group{Uuid::random(), "Home"};
    {
        SavedMacStore store(file);
        store.updateDeviceGroups([&](const auto&) { return std::vector<ToviMacGroup>{group}; });
        store.setDirectWirelessMacs({"Studio", "Mini"});
        // The Macs are stored last and the cut falls within their list, so the groups and the
        // names stored before have to come through whole.
        store.updateSavedMacs([&](const auto&) { return std::vector<SavedMac>{a, b, c}; });
    }
    const QByteArray whole = bytes();
    const auto cut = whole.indexOf(QByteArray::fromStdString(c.macID)); // inside the third record
    // indexOf gives -1 when the ID is not in the file, and then there would be no place to cut.
    ASSERT_GT(cut, 0);
    rewrite(whole.left(cut));
    SavedMacStore store(file);
    EXPECT_EQ(store.deviceGroups(), std::vector<ToviMacGroup>{group});
    EXPECT_EQ(store.directWirelessMacs(), (std::vector<std::string>{"Studio", "Mini"}));
    EXPECT_EQ(names(store.savedMacs()), (std::vector<std::string>{"A", "B"}));
    // A list that lost its end counts as unreadable even though two records were kept, so its
    // remains are backed up.
    EXPECT_TRUE(stored(backupKey).isValid());
}

TEST_F(StoreFile, AListThatCannotBeEncodedLeavesTheStoredValueAsItWas) {
    SavedMacStore store(file);
    const auto a = savedMac(1, "A", 1);
    ASSERT_TRUE(store.updateSavedMacs([&](const auto&) { return std::vector<SavedMac>{a}; }));
    const QVariant before = stored(macsKey);
    auto broken = savedMac(2, "B", std::nan(""));
    // adding itself still returns a list; it is the encoding of the NaN date that fails. The
    // change is then refused in memory as well as on disk, unlike a failed write, which keeps it
    // in memory.
    EXPECT_FALSE(store.updateSavedMacs([&](const auto& list) { return SavedMacs::adding(broken, list); }));
    EXPECT_EQ(stored(macsKey), before);
    EXPECT_EQ(store.savedMacs(), std::vector<SavedMac>{a});
    // An empty result from the function means no change, which also gives false.
    EXPECT_FALSE(store.updateSavedMacs([](const auto&) { return std::nullopt; }));
}

TEST_F(StoreFile, AFileThatCannotBeWrittenIsReportedAndTheChangeHoldsInMemory) {
    // A folder cannot be opened for writing even by root, whereas permission bits would not stop
    // root.
    ASSERT_TRUE(QDir().mkpath(file)); // a folder where the file should be
    SavedMacStore store(file);
    int reports = 0;
    QObject::connect(&store, &SavedMacStore::storeFailedChanged, [&] { ++reports; });
    const auto a = savedMac(1, "A", 1);
    // True says that the change was taken, not that it reached the disk; storeFailed tells about
    // that.
    EXPECT_TRUE(store.updateSavedMacs([&](const auto&) { return std::vector<SavedMac>{a}; }));
    EXPECT_TRUE(store.storeFailed());
    EXPECT_EQ(store.savedMacs(), std::vector<SavedMac>{a});
    // The handler was connected after the store was built, so the one report counted comes from
    // the update.
    EXPECT_EQ(reports, 1);
}

TEST_F(StoreFile, GroupsAreReadOneByOne) {
    const ToviMacGroup home{Uuid::random(), "Home"};
    // The second group's id is not a UUID, so that group alone is dropped and the whole original
    // value goes to the backup key.
    put(QString::fromLatin1(SavedMacStore::deviceGroupsKey),
        QByteArray("[{\"id\":\"") + QByteArray::fromStdString(home.id.string()) + "\",\"name\":\"Home\"},{\"id\":\"x\",\"name\":\"Bad\"}]");
    // QSettings writes a string list of one element as plain text in an INI file, so a lone string
    // has to be read as a list of one.
    put(QString::fromLatin1(SavedMacStore::directWirelessKey), QStringLiteral("Studio"));
    SavedMacStore store(file);
    EXPECT_EQ(store.deviceGroups(), std::vector<ToviMacGroup>{home});
    EXPECT_EQ(store.directWirelessMacs(), std::vector<std::string>{"Studio"});
    EXPECT_TRUE(stored(QString::fromLatin1(SavedMacStore::deviceGroupsKey) + QStringLiteral(".unreadable")).isValid());
}

TEST_F(StoreFile, TwoWindowsOnOneStoreNeverLoseEachOthersChanges) {
    const auto studio = savedMac(1, "Studio", 1), mini = savedMac(2, "Mini", 2);
    SavedMacStore store(file);
    store.updateSavedMacs([&](const auto&) { return std::vector<SavedMac>{studio, mini}; });
    const ToviMacGroup desk{Uuid::random(), "Desk"};
    store.updateDeviceGroups([&](const auto&) { return std::vector<ToviMacGroup>{desk}; });
    Window one(store), two(store);

    // Window one pairs a new Mac while window two renames, regroups and forgets the others.
    const auto laptop = savedMac(3, "Laptop", 3);
    store.updateSavedMacs([&](const auto& list) { return SavedMacs::adding(laptop, list); });
    // The spaces and the tab around the name are trimmed, giving Office.
    two.commands.renameMac(studio.macID, "  Office\t");
    two.commands.moveMac(laptop.macID, desk.id);
    two.commands.moveMac(studio.macID, Uuid::random()); // a group that does not exist: no change
    two.commands.forget(mini.macID);
    one.commands.renameMac(laptop.macID, "Travel");

    // Spelled out in full where other checks compare with forgotText, so a change of wording has
    // to be made here too.
    EXPECT_EQ(two.status, "Forgot Mini. It still lists this computer until you remove it in Velnor Tovi\u2019s Settings on the Mac.");
    // Both windows must show the same list whichever of them made the change, because each copies
    // it again on the store's signal.
    for (const auto* list : {&one.shown, &two.shown}) {
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ((*list)[0].nickname, "Office");
        EXPECT_EQ((*list)[0].groupID, std::nullopt);
        EXPECT_EQ((*list)[1].macID, laptop.macID);
        EXPECT_EQ((*list)[1].nickname, "Travel");
        EXPECT_EQ((*list)[1].groupID, desk.id);
    }
    EXPECT_EQ(SavedMacStore(file).savedMacs(), one.shown); // and so on disk
    EXPECT_EQ(one.commands.displayName(studio.macID), "Office");

    // A zero-width space counts as blank too. A blank name removes the nickname, so the Mac's own
    // name shows again.
    two.commands.renameMac(studio.macID, "\t \u200B");
    EXPECT_EQ(one.commands.displayName(studio.macID), "Studio");
    one.commands.forget("0000000000000000");
    EXPECT_EQ(one.status, SavedMacCommands::forgotText("the Mac")) << "a Mac never saved is forgotten too";
    EXPECT_EQ(one.shown.size(), 2u);
    EXPECT_EQ(one.commands.displayName("0000000000000000"), "Mac");
}

// What is not a settings file never blocks or fills the start: a FIFO (whose read would wait
// forever) and a file beyond any settings' size are moved aside unopened, and the store goes on
// over a fresh file.
TEST_F(StoreFile, ANonRegularOrOversizeSettingsFileIsKeptAsideUnread) {
    const std::string path = file.toStdString();
    // No store has run yet, so the folder for the FIFO has to be made here.
    QDir().mkpath(QFileInfo(file).path());
    for (const std::string kind : {"fifo", "oversize"}) {
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            // The header's ten bytes come on top of sizeLimit, which puts the file just over the
            // limit.
            std::ofstream(path) << "[General]\n" << std::string(SettingsFile::sizeLimit, 'x');
        }
        SavedMacStore store(file);
        EXPECT_FALSE(store.storeFailed()) << kind;
        EXPECT_TRUE(store.savedMacs().empty()) << kind;
        const auto aside = std::filesystem::path(path + ".unusable");
        // status looks at the file without opening it, so it does not wait on the FIFO. That the
        // type is unchanged shows the file was moved, not copied.
        EXPECT_EQ(std::filesystem::status(aside).type(),
                  kind == "fifo" ? std::filesystem::file_type::fifo : std::filesystem::file_type::regular) << kind;
        EXPECT_TRUE(store.updateSavedMacs([](const auto&) { return std::vector<SavedMac>{savedMac(1, "A", 1)}; }));
        EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::regular) << kind;
        EXPECT_EQ(names(SavedMacStore(file).savedMacs()), std::vector<std::string>{"A"}) << kind;
        // Both names must be free again before the next kind.
        std::filesystem::remove(path);
        std::filesystem::remove(aside);
    }
}

namespace {
mode_t modeOf(const QString& path) {
    struct stat info {};
    // The mask removes the file type and leaves the permission bits. stat follows links, so a link
    // gives its target's mode; a missing file gives 0, which matches no mode expected below.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}
} // namespace

// The file holds every Mac's recognition key and addresses: 0600 in a 0700 folder from its first
// write, whatever the umask, and an older, wider file is narrowed before anything is written.
TEST_F(StoreFile, TheSettingsFileIsPrivateFromItsFirstWrite) {
    // With 022 a plain create would give 0644 for the file and 0755 for the folder, so the
    // narrower modes must come from the store. The umask belongs to the whole process and is
    // therefore put back at the end.
    const mode_t umaskBefore = ::umask(022);
    {
        SavedMacStore store(file);
        // No update has been made yet: building the store already creates the folder and the file
        // with their modes.
        EXPECT_EQ(modeOf(QFileInfo(file).path()), 0700u);
        EXPECT_EQ(modeOf(file), 0600u);
        store.updateSavedMacs([](const auto&) { return std::vector<SavedMac>{savedMac(1, "A", 1)}; });
        // Other settings objects of the program write the same file and keep its mode.
        put(QStringLiteral("VelnorTovi.other"), 1);
        EXPECT_EQ(modeOf(file), 0600u);
        // A file removed while the program runs comes back as private.
        QFile::remove(file);
        store.updateSavedMacs([](const auto&) { return std::vector<SavedMac>{savedMac(2, "B", 2)}; });
        EXPECT_EQ(modeOf(file), 0600u);
    }
    ::chmod(QFile::encodeName(file).constData(), 0644);
    {
        SavedMacStore store(file);
        // Opening alone narrows the mode from 0644, and the records stay readable.
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(names(store.savedMacs()), std::vector<std::string>{"B"});
    }
    // Through a link, the file it names is narrowed; a folder the person chose is left as it is.
    const QString elsewhere = folder.filePath(QStringLiteral("shared/real.conf"));
    QDir().mkpath(QFileInfo(elsewhere).path());
    ::chmod(QFile::encodeName(QFileInfo(elsewhere).path()).constData(), 0755);
    { QFile out(elsewhere); ASSERT_TRUE(out.open(QIODevice::WriteOnly)); }
    ::chmod(QFile::encodeName(elsewhere).constData(), 0644);
    const QString linked = folder.filePath(QStringLiteral("shared/linked.conf"));
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    {
        SavedMacStore store(linked);
        store.updateSavedMacs([](const auto&) { return std::vector<SavedMac>{savedMac(3, "C", 3)}; });
    }
    EXPECT_EQ(modeOf(elsewhere), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(elsewhere).path()), 0755u);
    // The save must write through the link. Renaming a new file over the path would turn the link
    // into a plain file and leave real.conf without the change.
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    ::umask(umaskBefore);
}
