// The window strip's order as the session keeps it: the ordered view, moves, saving, and loading
// what the settings file holds for the Mac's name, whatever shape that is.

#include "support/ClientFixture.h"

#include <QSettings>
#include <fstream>

#include "tovi/core/Wire.h"
#include "tovi/session/WindowList.h"

namespace tovi {
namespace {

using K = StreamMessageKind;
using IDs = std::vector<std::uint32_t>;

struct WindowOrderTest : testing::ClientFixture {
    std::shared_ptr<testing::FakeConnection> connection;

    void SetUp() override {
        ClientFixture::SetUp();
        connection = dial();
        ready(*connection);
    }
    void list(const std::string& macName, std::initializer_list<std::uint32_t> ids) {
        WindowList list;
        list.macName = macName;
        for (const auto id : ids) {
            WindowInfo window;
            window.id = id;
            window.title = "Window " + std::to_string(id);
            list.windows.push_back(window);
        }
        host(*connection, K::windowList, Wire::encode(list));
    }
    std::vector<std::uint32_t> ordered() const {
        std::vector<std::uint32_t> ids;
        for (const auto& window : client->orderedWindows()) ids.push_back(window.id);
        return ids;
    }
    QSettings settings() const { return QSettings(QString::fromStdString(settingsFile), QSettings::IniFormat); }
    void store(const std::string& macName, const QVariant& value) {
        auto file = settings();
        file.setValue(QString::fromStdString("VelnorTovi.windowOrder." + macName), value);
    }
    IDs stored(const std::string& macName) const {
        IDs ids;
        for (const auto& id : settings().value(QString::fromStdString("VelnorTovi.windowOrder." + macName)).toList())
            ids.push_back(id.toUInt());
        return ids;
    }
};

TEST_F(WindowOrderTest, TheOrderedViewMovesAndSavesOpenWindowsFirst) {
    store("Studio", QVariantList{7, 3});
    list("Studio", {1, 3, 5, 7});
    EXPECT_EQ(ordered(), (IDs{7, 3, 1, 5}));
    client->moveWindow(5, 0);
    EXPECT_EQ(ordered(), (IDs{5, 7, 3, 1}));
    for (const auto& [id, index] : {std::pair{5u, 4}, {5u, 0}, {5u, -1}, {9u, 1}}) {
        SCOPED_TRACE(std::to_string(id) + " to " + std::to_string(index));
        client->moveWindow(id, index);
        EXPECT_EQ(client->windowOrder(), (IDs{5, 7, 3, 1}));
    }
    EXPECT_EQ(stored("Studio"), (IDs{7, 3})); // a move alone is not stored

    // A remembered window that is closed now stays behind the open ones.
    store("Closed", QVariantList{9, 3});
    list("Closed", {1, 3, 5, 7});
    EXPECT_EQ(ordered(), (IDs{3, 1, 5, 7}));
    client->persistWindowOrder();
    EXPECT_EQ(client->windowOrder(), (IDs{3, 9}));
    EXPECT_EQ(stored("Closed"), (IDs{3, 9}));
}

TEST_F(WindowOrderTest, ASavedOrderKeepsSixtyFourIdsAndEveryMacKeepsItsOwn) {
    QVariantList seventy;
    for (int id = 1; id <= 70; ++id) seventy.append(id);
    store("Studio", seventy);
    IDs first64;
    for (std::uint32_t id = 1; id <= 64; ++id) first64.push_back(id);
    list("Studio", {1, 2});
    EXPECT_EQ(client->windowOrder().size(), 70u);
    client->persistWindowOrder();
    EXPECT_EQ(client->windowOrder().size(), 64u);
    EXPECT_EQ(stored("Studio"), first64);

    list("Studio/Pro\\Max", {1, 2});
    EXPECT_TRUE(client->windowOrder().empty()); // a renamed Mac starts with no order
    client->moveWindow(2, 0);
    client->persistWindowOrder();
    list("Studio", {1, 2});
    EXPECT_EQ(client->windowOrder().size(), 64u);
    list("Studio/Pro\\Max", {1, 2});
    EXPECT_EQ(client->windowOrder(), (IDs{2, 1}));
    // Keys are never removed; the name is kept as it is, and read back from the file.
    makeClient();
    connection = dial();
    ready(*connection);
    list("Studio/Pro\\Max", {1, 2});
    EXPECT_EQ(client->windowOrder(), (IDs{2, 1}));
    EXPECT_EQ(stored("Studio"), first64);
}

// The settings file as a person or another version may have left it: anything but a list of
// integers is no order, and integers keep their low 32 bits.
TEST_F(WindowOrderTest, StoredValuesOfAnotherShapeLoadAsNoOrder) {
    const std::pair<const char*, IDs> rows[] = {
        {"5, 3", {5, 3}},
        {"@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\x4\\0\\0\\0\\0\\0\\0\\0\\x5)", {5}}, // one element, as written
        {"1, x", {}},
        {"1, 2.5", {}},
        {"1, ", {}},
        {"7", {}}, // a single value is no list
        {"@Invalid()", {}},
        {"-1, 4294967297, 99999999999999999999", {4294967295u, 1, 1661992959u}},
        {"1, -", {}},
        {"0x10", {}},
    };
    int mac = 0;
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        const auto name = "Mac" + std::to_string(++mac);
        {
            std::ofstream file(settingsFile, std::ios::app);
            file << "[General]\nVelnorTovi.windowOrder." << name << "=" << text << "\n";
        }
        list(name, {1});
        EXPECT_EQ(client->windowOrder(), expected);
    }
    list("Nobody", {1});
    EXPECT_TRUE(client->windowOrder().empty());
}

} // namespace
} // namespace tovi
