// The window strip's order: the ordered view, moves, saving and loading, the key built from
// the Mac's name, and the bound on how many Macs' orders are kept.

#include <gtest/gtest.h>

#include <filesystem>

#include "session/WindowOrder.h"
#include "tovi/core/Base64URL.h"

namespace tovi {
namespace {

// Only the id is set; every other field keeps its default, so the tests below can tell windows
// apart by id alone.
std::vector<WindowInfo> windows(std::initializer_list<std::uint32_t> ids) {
    std::vector<WindowInfo> out;
    for (auto id : ids) {
        WindowInfo window;
        window.id = id;
        out.push_back(window);
    }
    return out;
}

std::vector<std::uint32_t> ids(const std::vector<WindowInfo>& list) {
    std::vector<std::uint32_t> out;
    for (const auto& window : list) out.push_back(window.id);
    return out;
}

// The store is shared with the order under test, so a test can read the raw saved text or plant
// its own. It is declared first because the order's initializer uses it.
struct WindowOrderFixture : ::testing::Test {
    std::shared_ptr<MemoryPreferences> store = std::make_shared<MemoryPreferences>();
    WindowOrder order{store};
};

TEST_F(WindowOrderFixture, OrderedViewMovesAndSaves) {
    const auto open = windows({1, 3, 5, 7});
    order.setOrder({7, 3});
    // Listed ids come first in their saved order, then the unlisted ones as they were passed in:
    // 7, 3, then 1, 5.
    EXPECT_EQ(ids(order.ordered(open)), (std::vector<std::uint32_t>{7, 3, 1, 5}));
    EXPECT_TRUE(order.move(open, 5, 0));
    EXPECT_EQ(ids(order.ordered(open)), (std::vector<std::uint32_t>{5, 7, 3, 1}));
    // Refused moves return false: index 4 is past the last of four places, 5 is already at 0, and
    // 9 is not open.
    EXPECT_FALSE(order.move(open, 5, 4));
    EXPECT_FALSE(order.move(open, 5, 0));
    EXPECT_FALSE(order.move(open, 9, 1));

    order.setOrder({9, 3});
    // The closed window 9 is left out of the view but not forgotten. Saving puts the open 3 ahead
    // of it, and 1, 5 and 7 are not added because they were never placed.
    EXPECT_EQ(ids(order.ordered(open)), (std::vector<std::uint32_t>{3, 1, 5, 7}));
    order.persist(open, "Studio");
    EXPECT_EQ(order.order(), (std::vector<std::uint32_t>{3, 9}));
    EXPECT_EQ(store->get(WindowOrder::keyFor("Studio")), "[3,9]");
}

TEST_F(WindowOrderFixture, StoredOrdersAreTrimmedAndOddValuesLoadAsNoOrder) {
    std::vector<std::uint32_t> seventy;
    for (std::uint32_t id = 1; id <= 70; ++id) seventy.push_back(id);
    order.setOrder(seventy);
    order.persist({}, "Studio");
    EXPECT_EQ(order.order().size(), 64u);

    // One entry that is not an integer discards the whole list, while integers out of range wrap
    // modulo 2^32: 4294967297 becomes 1 and -1 becomes 4294967295. The final empty list also shows
    // that a load replaces the two ids loaded just before it.
    const std::pair<const char*, std::vector<std::uint32_t>> stored[] = {
        {"[1,\"x\"]", {}}, {"{\"a\":1}", {}}, {"not json", {}}, {"[1.5]", {}},
        {"[4294967297,-1]", {1, 4294967295u}}, {"[]", {}},
    };
    for (const auto& [text, expected] : stored) {
        SCOPED_TRACE(text);
        store->set(WindowOrder::keyFor("Other"), text);
        order.load("Other");
        EXPECT_EQ(order.order(), expected);
    }
    order.load("Nobody");
    EXPECT_TRUE(order.order().empty());
}

// The key never carries the raw name: separators, backslashes and long names all become one
// plain component, distinct per name.
TEST_F(WindowOrderFixture, KeysEncodeTheMacsName) {
    const std::string names[] = {"Studio/../Other", "Back\\slash", std::string(2000, 'M'), "Mac mini 的", ""};
    std::set<std::string> keys;
    for (const auto& name : names) {
        auto key = WindowOrder::keyFor(name);
        SCOPED_TRACE(key.substr(0, 60));
        // Searching backwards from position 0 can match only at the start. This has to be an
        // ASSERT, since cutting off the prefix below relies on it.
        ASSERT_EQ(key.rfind(WindowOrder::keyPrefix, 0), 0u);
        auto tail = key.substr(WindowOrder::keyPrefix.size());
        EXPECT_EQ(tail.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="),
                  std::string::npos);
        auto decoded = Base64URL::decode(tail);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), name);
        keys.insert(key);
    }
    // The set merges equal keys, so the sizes match only if no two names share one.
    EXPECT_EQ(keys.size(), std::size(names));
}

TEST_F(WindowOrderFixture, TheLeastRecentlyUsedOfMoreThan32MacsIsDropped) {
    order.setOrder({1});
    for (int mac = 0; mac < 33; ++mac) {
        order.persist(windows({1}), "Mac " + std::to_string(mac));
        // Without this load Mac 0 would be the oldest when Mac 32, the 33rd, is saved; with it,
        // Mac 1 is the one to go.
        if (mac == 5) order.load("Mac 0"); // used again: stays
    }
    EXPECT_TRUE(store->get(WindowOrder::keyFor("Mac 0")));
    EXPECT_FALSE(store->get(WindowOrder::keyFor("Mac 1")));
    EXPECT_TRUE(store->get(WindowOrder::keyFor("Mac 2")));
    EXPECT_TRUE(store->get(WindowOrder::keyFor("Mac 32")));
    EXPECT_EQ(store->values.size(), 33u); // 32 orders and the list of recent ones
}

TEST_F(WindowOrderFixture, ARecentListNamingOtherKeysNeverRemovesThem) {
    // A list of 32 order keys and one other value's key, as a damaged settings file may hold it.
    std::string list = "[";
    for (int mac = 0; mac < 32; ++mac) list += "\"" + WindowOrder::keyFor("Mac " + std::to_string(mac)) + "\",";
    list += "\"VelnorTovi.savedMacs\"]";
    store->set(std::string(WindowOrder::recentKey), list);
    store->set("VelnorTovi.savedMacs", "[]");
    order.setOrder({1});
    // Saving Studio pushes the list past its bound of 32, so names must leave it, yet the foreign
    // value has to stay in the store.
    order.persist(windows({1}), "Studio");
    EXPECT_EQ(store->get("VelnorTovi.savedMacs"), "[]");
    EXPECT_TRUE(store->get(WindowOrder::keyFor("Studio")));
}

TEST_F(WindowOrderFixture, OrdersSurviveInTheSettingsFile) {
    const auto file = std::filesystem::temp_directory_path() / ("tovi-order-" + std::to_string(::getpid()) + ".ini");
    {
        // The inner scope destroys the first order and its store before the file is opened again,
        // so the ids must come from disk.
        WindowOrder saved(PreferenceStore::file(file.string()));
        saved.setOrder({5, 2});
        saved.persist(windows({2, 5}), "Studio/Pro\\Max");
    }
    WindowOrder loaded(PreferenceStore::file(file.string()));
    loaded.load("Studio/Pro\\Max");
    EXPECT_EQ(loaded.order(), (std::vector<std::uint32_t>{5, 2}));
    std::filesystem::remove(file);
}

} // namespace
} // namespace tovi
