// The shortcut store over real settings files: the fixed tables, adding and removing with the
// list written back each time, and damaged stored lists: one bad element costs only itself and
// the stored value is kept aside before the next save replaces it.

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <filesystem>
#include <tuple>

#include "ToviShortcutStore.h"
#include "connect/StoredList.h"

namespace tovi {
namespace {

const QString key = ToviShortcutStore::storeKey;
// Where the store keeps a stored value it could not read whole. A further copy would have ".2"
// added to this name.
const QString aside = key + ".unreadable";

struct ShortcutStore : ::testing::Test {
    QTemporaryDir folder;
    // Built from the folder, which must therefore be declared first. The folder and its files are
    // removed when the test ends.
    QString file = folder.filePath("tovi.conf");

    QVariant stored(const QString& name) const { return QSettings(file, QSettings::IniFormat).value(name); }
    void store(const QVariant& value) const {
        // A local object, so its destructor writes the value to the file before a store is opened
        // on it.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(key, value);
    }
    static std::vector<std::string> titles(const std::vector<ToviQuickShortcut>& list) {
        std::vector<std::string> out;
        for (const auto& shortcut : list) out.push_back(shortcut.title);
        return out;
    }
    // The titles in the stored list, read the strict way: every element must decode.
    std::vector<std::string> storedTitles() const {
        // The predicate accepts every decoded item, so whole turns false only through damage.
        // Reading this way shows that a save left no bad element behind.
        const auto read = StoredList::read<ToviQuickShortcut>(stored(key).toByteArray().toStdString(),
                                                             [](const ToviQuickShortcut&) { return true; });
        EXPECT_TRUE(read.whole);
        return titles(read.items);
    }
};

TEST_F(ShortcutStore, BuiltInTableAndFunctionKeys) {
    using Row = std::tuple<std::string, int, std::uint64_t>;
    // Flattened to tuples so that one comparison covers the order, the number and the values of
    // the whole table.
    std::vector<Row> rows;
    for (const auto& s : ToviShortcutStore::builtInShortcuts()) {
        EXPECT_TRUE(s.isBuiltIn);
        rows.emplace_back(s.title, s.usage, s.modifiers.rawValue);
    }
    // Modifiers combine as bits: command with shift is 0x100000 | 0x20000 = 0x120000.
    const std::uint64_t cmd = 0x100000, ctrl = 0x40000, shift = 0x20000;
    EXPECT_EQ(rows, (std::vector<Row>{{"Esc", 41, 0},          {"Tab", 43, 0},         {"⌘Tab", 43, cmd},
                                      {"⌘Space", 44, cmd},     {"⌃↑", 82, ctrl},       {"⌃←", 80, ctrl},
                                      {"⌃→", 79, ctrl},        {"⌘C", 6, cmd},         {"⌘V", 25, cmd},
                                      {"⌘Z", 29, cmd},         {"⌘⇧Z", 29, cmd | shift}, {"⌘W", 26, cmd},
                                      {"⌘Q", 20, cmd},         {"⌘A", 4, cmd},         {"⌘⇧4", 33, cmd | shift},
                                      {"⌫", 42, 0},            {"Del", 76, 0}}));
    const auto& keys = ToviShortcutStore::functionKeys();
    ASSERT_EQ(keys.size(), 12u);
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(keys[n - 1].title, "F" + std::to_string(n));
        // The usages run without a gap, from 57 + 1 = 58 for F1 to 57 + 12 = 69 for F12.
        EXPECT_EQ(keys[n - 1].usage, 57 + n);
        EXPECT_TRUE(keys[n - 1].modifiers.isEmpty() && keys[n - 1].isBuiltIn);
    }
    EXPECT_NE(keys[0].id, ToviShortcutStore::builtInShortcuts()[0].id);
}

TEST_F(ShortcutStore, AddingAndRemovingWriteTheListBackAndItOutlivesTheStore) {
    {
        // The inner scope destroys this store before another opens the same file, so what the
        // second one shows can only come from storage.
        ToviShortcutStore shortcuts(file);
        EXPECT_TRUE(shortcuts.customShortcuts().empty());
        // A title of white space alone adds nothing and writes nothing.
        shortcuts.add(" \n\t ", 41, KeyModifiers::command);
        EXPECT_TRUE(shortcuts.customShortcuts().empty());
        EXPECT_FALSE(stored(key).isValid());

        // White space around the title is trimmed, while the space inside it stays.
        shortcuts.add("  Force Quit  \n", 41, KeyModifiers::command | KeyModifiers::option);
        shortcuts.add("Mission Control", 82, KeyModifiers::control);
        // An exact duplicate is allowed. Its own id is what lets one of the two be removed without
        // the other.
        shortcuts.add("Mission Control", 82, KeyModifiers::control);
        ASSERT_EQ(titles(shortcuts.customShortcuts()), (std::vector<std::string>{"Force Quit", "Mission Control", "Mission Control"}));
        EXPECT_NE(shortcuts.customShortcuts()[1].id, shortcuts.customShortcuts()[2].id);
        EXPECT_FALSE(shortcuts.customShortcuts()[0].isBuiltIn);
        EXPECT_EQ(stored(key).typeId(), QMetaType::QByteArray) << "one data value holding the JSON array";

        shortcuts.remove(shortcuts.customShortcuts()[1].id);
        // An unknown id changes nothing but still writes the list back.
        QSettings(file, QSettings::IniFormat).setValue(key, QByteArray("[]"));
        shortcuts.remove(Uuid::random());
        EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Force Quit", "Mission Control"}));
    }
    ToviShortcutStore again(file);
    ASSERT_EQ(titles(again.customShortcuts()), (std::vector<std::string>{"Force Quit", "Mission Control"}));
    EXPECT_EQ(again.customShortcuts()[0].usage, 41);
    EXPECT_EQ(again.customShortcuts()[0].modifiers, KeyModifiers::command | KeyModifiers::option);
    EXPECT_FALSE(stored(aside).isValid()) << "a list read whole is never kept aside";
}

TEST_F(ShortcutStore, OneMalformedElementCostsOnlyItselfAndIsKeptAsideBeforeTheNextSave) {
    // Three stored shortcuts; the middle one lacks "isBuiltIn".
    std::filesystem::copy_file(std::filesystem::path(TOVI_SOURCE_DIR) / "tests/client/features/fixtures/one-malformed-shortcut.conf",
                               file.toStdString());
    // Taken before the store opens the file, to compare with the copy kept aside later.
    const QVariant original = stored(key);
    ASSERT_TRUE(original.toByteArray().contains("Lost its flag"));

    ToviShortcutStore shortcuts(file);
    EXPECT_EQ(titles(shortcuts.customShortcuts()), (std::vector<std::string>{"Mission Control", "Save As"}));
    // Checked before any change is made: the copy is written while loading, so the original is
    // already kept when a save replaces the list.
    EXPECT_EQ(stored(aside), original) << "the stored list, with the element that could not be read, is kept";

    shortcuts.add("Spotlight", 44, KeyModifiers::command);
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Mission Control", "Save As", "Spotlight"}));
    EXPECT_EQ(stored(aside), original);

    // A later launch reads the new list whole and keeps the old copy as it was.
    ToviShortcutStore again(file);
    EXPECT_EQ(titles(again.customShortcuts()), (std::vector<std::string>{"Mission Control", "Save As", "Spotlight"}));
    EXPECT_EQ(stored(aside), original);
    // The list now reads whole, so opening it again makes no second copy.
    EXPECT_FALSE(stored(aside + ".2").isValid());
}

TEST_F(ShortcutStore, DamagedValuesAreKeptAsideAndTheReadableRestLoads) {
    struct Case {
        const char* what;
        QVariant value;
        std::vector<std::string> loaded;
    };
    const std::string one = R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","title":"Kept","usage":4,"modifiers":0,"isBuiltIn":false})";
    // The first three values hold no list at all and load as empty. In the others one element is
    // bad, in its range (70000 is above 65535), its sign or its missing end, and the intact one
    // loads whether it stands before or after it.
    const Case cases[] = {
        {"not JSON", QByteArray("not json at all"), {}},
        {"not a list", QByteArray(R"({"title":"x"})"), {}},
        {"not data", QVariant(42), {}},
        {"a usage above 65535", QByteArray::fromStdString("[" + one + R"(,{"id":"9C858901-8A57-4791-81FE-4C455B099BC9","title":"Big","usage":70000,"modifiers":0,"isBuiltIn":false}])"), {"Kept"}},
        {"negative modifiers", QByteArray::fromStdString(R"([{"id":"9C858901-8A57-4791-81FE-4C455B099BC9","title":"Neg","usage":4,"modifiers":-1,"isBuiltIn":false},)" + one + "]"), {"Kept"}},
        {"a list cut off", QByteArray::fromStdString("[" + one + R"(,{"id":"9C85)"), {"Kept"}},
    };
    for (const auto& c : cases) {
        // Also removes the copy left by the previous case, so each case starts without one and its
        // own value lands under the first name.
        QSettings(file, QSettings::IniFormat).clear();
        store(c.value);
        ToviShortcutStore shortcuts(file);
        EXPECT_EQ(titles(shortcuts.customShortcuts()), c.loaded) << c.what;
        EXPECT_EQ(stored(aside), c.value) << c.what;
        shortcuts.add("New", 40, {});
        // The new shortcut goes after whatever could be read: "Kept" and "New" where one element
        // survived, "New" alone where none did.
        auto expected = c.loaded;
        expected.push_back("New");
        EXPECT_EQ(storedTitles(), expected) << c.what;
        EXPECT_EQ(stored(aside), c.value) << c.what << ": the copy outlives the save";
    }
}

} // namespace
} // namespace tovi
