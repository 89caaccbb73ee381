// Without a keyring to ask, every mode answers the same failure, never "not found".
// Runs once on a session bus where nobody offers the Secret Service, once with no bus at all.
#include "PluginFunctions.h"

#include <gtest/gtest.h>

TEST(TOVI_SUITE, EveryModeReportsTheMissingKeyring) {
    for (const int32_t mode : {ToviRemoteKeyProbe, ToviRemoteKeyLoad, ToviRemoteKeyLoadOrCreate, ToviRemoteKeyDelete}) {
        SCOPED_TRACE(mode);
        EVP_PKEY* key = nullptr;
        EXPECT_EQ(ToviRemoteKey(mode, &key), TOVI_EXPECTED_STATUS);
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(ToviRemoteKey(mode, nullptr), TOVI_EXPECTED_STATUS);
    }
}
