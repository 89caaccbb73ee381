// A pairing recorded into the store survives in the settings file, keeps the user's additions of
// an earlier record, and replaces the record whose Mac announced a new key.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "connect/store/SavedMacRecorder.h"
#include "connect/SavedMacs.h"
#include "support/SavedMacSample.h"

using namespace tovi;
using sample::savedMac;

TEST(SavedMacRecorderTest, RecordsByTheListRulesAndWritesAtOnce) {
    QTemporaryDir folder;
    const auto file = folder.filePath(QStringLiteral("tovi.conf"));
    {
        SavedMacStore store(file);
        SavedMacRecorder recorder(store);
        auto old = savedMac(1, "Studio", 10);
        old.nickname = "Desk";
        recorder.record(old, std::nullopt);
        auto again = savedMac(1, "Studio", 20);
        recorder.record(again, std::nullopt);
        ASSERT_EQ(store.savedMacs().size(), 1u);
        EXPECT_EQ(store.savedMacs()[0].nickname, "Desk") << "re-pairing keeps the nickname";
        EXPECT_EQ(recorder.displayName(again.macID), "Desk");

        store.updateSavedMacs([&](const auto& list) { return SavedMacs::markingNewKey(old.macID, list); });
        const auto fresh = savedMac(2, "Studio", 30);
        recorder.record(fresh, old.macID);
        ASSERT_EQ(store.savedMacs().size(), 1u);
        EXPECT_EQ(store.savedMacs()[0].macID, fresh.macID);
    }
    SavedMacStore reopened(file);
    ASSERT_EQ(reopened.savedMacs().size(), 1u);
    EXPECT_EQ(reopened.savedMacs()[0].macID, savedMac(2, "Studio").macID);
    EXPECT_EQ(reopened.savedMacs()[0].nickname, "Desk") << "the nickname carries over to the new key";
}
