// Finding the key-store plug-in and binding its functions by name; what is missing turns off.
#include "tovi/ToviMacPlugin.h"

#include <gtest/gtest.h>

#include <filesystem>

using tovi::ToviMacPlugin;
namespace fs = std::filesystem;

// A path that does not exist yields a null plug-in, and a null function makes callKey answer with
// a status without touching the key.
TEST(ToviMacPlugin, MissingPluginTurnsTheFeaturesOff) {
    EXPECT_EQ(ToviMacPlugin::open(fs::path(TOVI_BINARY_DIR) / "no-such-folder" / ToviMacPlugin::fileName), nullptr);
    EVP_PKEY* key = nullptr;
    EXPECT_EQ(ToviMacPlugin::callKey(nullptr, 2, &key), ToviKeyStatusNotAvailable);
    // The same status as above written as a number, which pins the constant's value.
    EXPECT_EQ(ToviMacPlugin::callKey(nullptr, 0, nullptr), -25291);
    EXPECT_EQ(key, nullptr);
}

// The plug-in still opens without ToviRemoteKey; its getter returns null, which callKey accepts,
// while the other functions stay bound.
TEST(ToviMacPlugin, MissingFunctionTurnsOnlyItsFeatureOff) {
    const auto plugin = ToviMacPlugin::open(TOVI_STUB_WITHOUT_KEY);
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->remoteKey(), nullptr);
    EXPECT_EQ(ToviMacPlugin::callKey(plugin->remoteKey(), 1, nullptr), ToviKeyStatusNotAvailable);
    EXPECT_NE(plugin->bindShortcut(), nullptr);
    EXPECT_NE(plugin->observeSecondaryPointer(), nullptr);
    EXPECT_EQ(plugin->function("ToviSomethingElse"), nullptr);
}

// The stub returns 100 plus the mode when given an output pointer and 200 plus the mode otherwise,
// so 102 and 200 show that both arguments arrived.
TEST(ToviMacPlugin, PresentFunctionsAreCalledWithTheirArguments) {
    const auto plugin = ToviMacPlugin::open(TOVI_STUB_FULL);
    ASSERT_TRUE(plugin);
    EVP_PKEY* key = nullptr;
    EXPECT_EQ(ToviMacPlugin::callKey(plugin->remoteKey(), 2, &key), 102);
    EXPECT_EQ(ToviMacPlugin::callKey(plugin->remoteKey(), 0, nullptr), 200);
}

TEST(ToviMacPlugin, TheAppsPluginComesFromItsPluginFolder) {
    EXPECT_EQ(ToviMacPlugin::folder(), fs::path(TOVI_BINARY_DIR) / "plugins");
    // The bin folder is swapped for lib, followed by the program's own name and plugins.
    EXPECT_EQ(ToviMacPlugin::folderFor("/opt/tovi/bin/velnor-tovi-remote"),
              fs::path("/opt/tovi/lib/velnor-tovi-remote/plugins"));
    const ToviMacPlugin* plugin = ToviMacPlugin::bundle();
    ASSERT_NE(plugin, nullptr);
    // A second call must return the same object, not another opened copy.
    EXPECT_EQ(ToviMacPlugin::bundle(), plugin);
    EXPECT_NE(plugin->remoteKey(), nullptr);
    EXPECT_NE(plugin->bindShortcut(), nullptr);
    EXPECT_NE(plugin->observeSecondaryPointer(), nullptr);
    EXPECT_EQ(ToviMacPlugin::keyFunction(), plugin->remoteKey());
}
