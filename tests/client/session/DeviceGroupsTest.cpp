// Device groups: the name rules, renaming in place, removal detaching saved Macs, persistence.

#include <gtest/gtest.h>

#include "session/DeviceGroups.h"

namespace tovi {
namespace {

TEST(DeviceGroups, NamesAreCleanedAndUniqueLetterCaseAside) {
    auto store = std::make_shared<MemoryPreferences>();
    DeviceGroups groups(store);
    auto work = groups.saveGroup("  Work \t Macs ", std::nullopt);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->name, "Work Macs");
    EXPECT_FALSE(groups.saveGroup("work macs", std::nullopt));
    EXPECT_FALSE(groups.saveGroup(" \n\x01 ", std::nullopt));
    auto renamed = groups.saveGroup("WORK MACS", work->id);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->id, work->id);
    EXPECT_FALSE(groups.saveGroup("Gone", Uuid::random()));

    auto longName = groups.saveGroup(std::string(63, 'a') + " bcdefg", std::nullopt);
    ASSERT_TRUE(longName);
    EXPECT_EQ(longName->name, std::string(63, 'a'));
    ASSERT_EQ(groups.groups().size(), 2u);
    EXPECT_EQ(groups.groups()[0].name, "WORK MACS");

    DeviceGroups reloaded(store);
    EXPECT_EQ(reloaded.groups(), groups.groups());
}

TEST(DeviceGroups, RemovalDetachesSavedMacsAndUnreadableDataStartsEmpty) {
    auto store = std::make_shared<MemoryPreferences>();
    store->set(std::string(DeviceGroups::key), "[{\"id\":1}]");
    DeviceGroups groups(store);
    EXPECT_TRUE(groups.groups().empty());
    auto home = groups.saveGroup("Home", std::nullopt);
    auto office = groups.saveGroup("Office", std::nullopt);
    std::vector<Uuid> detached;
    groups.detachSavedMacs = [&](const Uuid& id) { detached.push_back(id); };
    groups.removeGroup(home->id);
    ASSERT_EQ(groups.groups().size(), 1u);
    EXPECT_EQ(groups.groups()[0], *office);
    EXPECT_EQ(detached, std::vector<Uuid>{home->id});
    const auto before = store->values;
    groups.removeGroup(Uuid::random());
    EXPECT_EQ(detached.size(), 2u); // still asks the saved-Mac store to write back
    EXPECT_EQ(store->values, before);
}

} // namespace
} // namespace tovi
