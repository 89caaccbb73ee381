// Device groups over the saved-Mac store: the name rules, renaming in place, removal detaching
// exactly the saved Macs of the group, and what the settings file keeps.

#include <gtest/gtest.h>

#include <filesystem>

#include "session/DeviceGroups.h"

namespace tovi {
namespace {

// Checks the group rules against a real settings file in the temporary directory. DeviceGroups
// keeps a reference to the store and works through it, so the store is declared first and lives
// longer; tests change groups on one side and look at the Macs on the other.
struct GroupsFixture : ::testing::Test {
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tovi-groups-" + std::to_string(::getpid()) + ".ini");
    std::unique_ptr<SavedMacStore> store = std::make_unique<SavedMacStore>(QString::fromStdString(file.string()));
    DeviceGroups groups{*store};
    ~GroupsFixture() override { std::filesystem::remove(file); }

    static SavedMac mac(const std::string& id, std::optional<Uuid> group) {
        SavedMac saved;
        saved.macID = id;
        saved.name = id;
        saved.groupID = group;
        return saved;
    }
};

TEST_F(GroupsFixture, NamesAreCleanedAndUniqueLetterCaseAside) {
    auto work = groups.saveGroup("  Work \t Macs ", std::nullopt);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->name, "Work Macs");
    // Differs from the existing name only in letter case, so it is refused. Below, the same name
    // passes when it comes with the group's own id: a group does not clash with itself.
    EXPECT_FALSE(groups.saveGroup("work macs", std::nullopt));
    EXPECT_FALSE(groups.saveGroup(" \n\x01 ", std::nullopt));
    auto renamed = groups.saveGroup("WORK MACS", work->id);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->id, work->id);
    EXPECT_FALSE(groups.saveGroup("Gone", Uuid::random()));

    // 63 letters, a space and six more make 70 characters; the name kept is the 63 letters, with
    // no trailing space.
    auto longName = groups.saveGroup(std::string(63, 'a') + " bcdefg", std::nullopt);
    ASSERT_TRUE(longName);
    EXPECT_EQ(longName->name, std::string(63, 'a'));
    ASSERT_EQ(groups.groups().size(), 2u);
    EXPECT_EQ(groups.groups()[0].name, "WORK MACS");

    // A second store reads the file while the first is still open, so the groups must have reached
    // the file by now.
    SavedMacStore reloaded(QString::fromStdString(file.string()));
    EXPECT_EQ(reloaded.deviceGroups(), groups.groups());
}

TEST_F(GroupsFixture, RemovalDetachesExactlyTheGroupsMacs) {
    auto home = groups.saveGroup("Home", std::nullopt);
    auto office = groups.saveGroup("Office", std::nullopt);
    store->updateSavedMacs([&](const std::vector<SavedMac>&) {
        return std::optional(std::vector<SavedMac>{mac("a", home->id), mac("b", office->id), mac("c", std::nullopt)});
    });
    groups.removeGroup(home->id);
    ASSERT_EQ(groups.groups().size(), 1u);
    EXPECT_EQ(groups.groups()[0], *office);
    const auto& macs = store->savedMacs();
    ASSERT_EQ(macs.size(), 3u);
    // The Mac itself stays in the list, only its group is cleared.
    EXPECT_FALSE(macs[0].groupID);
    EXPECT_EQ(macs[1].groupID, office->id);
    groups.removeGroup(Uuid::random()); // nothing to remove: nothing changes
    EXPECT_EQ(groups.groups().size(), 1u);
}

} // namespace
} // namespace tovi
