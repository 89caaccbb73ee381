// The device key in a private, unlocked keyring: made once, the same ever after, deleted on request;
// someone else's item under the same name is never touched; a locked keyring is its own status.
#include "KeyBytes.h"
#include "PluginFunctions.h"
#include "TestKeyring.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

using tovi::testing::addDeviceKeyItem;
using tovi::testing::deviceKeyItems;

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

struct Outcome {
    int32_t status;
    Key key;
};

// The pointer starts as null, so an empty key in the outcome means that the call gave none. A key
// that is returned belongs to the caller, and Key frees it.
Outcome call(int32_t mode) {
    EVP_PKEY* raw = nullptr;
    const int32_t status = ToviRemoteKey(mode, &raw);
    return {status, Key(raw)};
}

// With no out pointer the call answers from the item's existence alone, which is why it also works
// on a locked keyring.
int32_t probe() {
    return ToviRemoteKey(ToviRemoteKeyProbe, nullptr);
}

// Two empty keys do not count as the same, so two failed loads cannot pass for a match.
bool same(const Key& a, const Key& b) {
    return a && b && EVP_PKEY_eq(a.get(), b.get()) == 1;
}

// Runs the program that loads the plug-in by name; its one line of output.
std::string runProgram(const std::string& arguments) {
    // The shell splits the arguments at spaces, so "0 probe" reaches the program as two.
    const std::string command = std::string(TOVI_KEY_PROGRAM) + " " + arguments;
    // pclose waits for the program to end, and the deleter calls it on each way out of the
    // function, so one run is over before the next begins.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "popen failed";
    std::array<char, 512> line{};
    if (std::fgets(line.data(), line.size(), pipe.get()) == nullptr) return "no output";
    std::string text(line.data());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class KeyStore : public ::testing::Test {
protected:
    // Items stay in the keyring from one test to the next, so each test starts by removing them.
    void SetUp() override { tovi::testing::removeDeviceKeyItems(); }
};

}  // namespace

TEST_F(KeyStore, MakesTheKeyOnceAndHandsOutTheSameKeyEveryTime) {
    EXPECT_EQ(probe(), ToviKeyStatusNotFound);
    auto loaded = call(ToviRemoteKeyLoad);
    EXPECT_EQ(loaded.status, ToviKeyStatusNotFound);
    EXPECT_FALSE(loaded.key);
    // Without an out pointer nothing is made.
    EXPECT_EQ(ToviRemoteKey(ToviRemoteKeyLoadOrCreate, nullptr), ToviKeyStatusNotFound);
    EXPECT_TRUE(deviceKeyItems().empty());

    auto created = call(ToviRemoteKeyLoadOrCreate);
    ASSERT_EQ(created.status, ToviKeyStatusSuccess);
    ASSERT_TRUE(created.key);
    const auto items = deviceKeyItems();
    ASSERT_EQ(items.size(), 1u);
    // The stored secret must be exactly the exported bytes, with no wrapping around them.
    EXPECT_EQ(items[0], tovi::keystore::exportKey(created.key.get()));

    EXPECT_EQ(probe(), ToviKeyStatusSuccess);
    // A probe with an out pointer hands out the key as a load does, and so does the mode number 7.
    // The list's type is spelled out because it mixes named modes with a plain number.
    for (const int32_t mode : std::initializer_list<int32_t>{ToviRemoteKeyLoad, ToviRemoteKeyLoadOrCreate, ToviRemoteKeyProbe, 7}) {
        SCOPED_TRACE(mode);
        auto again = call(mode);
        EXPECT_EQ(again.status, ToviKeyStatusSuccess);
        EXPECT_TRUE(same(again.key, created.key));
    }
    // Repeated load-or-create calls must not have added a second item.
    EXPECT_EQ(deviceKeyItems().size(), 1u);
}

TEST_F(KeyStore, DeleteRemovesTheItemAndLeavesTheOutPointerAlone) {
    ASSERT_EQ(call(ToviRemoteKeyLoadOrCreate).status, ToviKeyStatusSuccess);
    auto deleted = call(ToviRemoteKeyDelete);
    EXPECT_EQ(deleted.status, ToviKeyStatusSuccess);
    // call() passed in a null pointer, so an empty key here means that deleting did not write to
    // it.
    EXPECT_FALSE(deleted.key);
    EXPECT_EQ(probe(), ToviKeyStatusNotFound);
    EXPECT_EQ(ToviRemoteKey(ToviRemoteKeyDelete, nullptr), ToviKeyStatusNotFound);
}

TEST_F(KeyStore, SomeoneElsesItemIsReportedAndNeverOverwritten) {
    Key other(tovi::keystore::generateKey());
    auto mismatched = *tovi::keystore::exportKey(other.get());
    // Index 96 is the last of the 97 bytes and so the last byte of D.
    mismatched[96] ^= 0x01;  // the scalar no longer belongs to the point
    const std::vector<std::uint8_t> secrets[] = {{'h', 'u', 'n', 't', 'e', 'r', '2'}, mismatched};
    for (const auto& secret : secrets) {
        // The sizes, 7 and 97, tell the two cases apart in a failure message.
        SCOPED_TRACE(secret.size());
        tovi::testing::removeDeviceKeyItems();
        addDeviceKeyItem(secret);
        // A probe does not decode the secret, so unusable bytes still count as an existing item.
        // The two loading modes below have to decode it and fail, and load-or-create must not take
        // that failure as a reason to make a new key.
        EXPECT_EQ(probe(), ToviKeyStatusSuccess);
        for (const int32_t mode : {ToviRemoteKeyLoad, ToviRemoteKeyLoadOrCreate}) {
            auto outcome = call(mode);
            EXPECT_EQ(outcome.status, ToviKeyStatusDecode);
            EXPECT_FALSE(outcome.key);
        }
        const auto items = deviceKeyItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0], secret);
    }
}

TEST_F(KeyStore, SeveralItemsResolveToTheOldest) {
    Key first(tovi::keystore::generateKey()), second(tovi::keystore::generateKey());
    addDeviceKeyItem(*tovi::keystore::exportKey(first.get()), "app.velnor.tovi.remote.controller");
    addDeviceKeyItem(*tovi::keystore::exportKey(second.get()), "app.velnor.tovi.remote.controller");
    // The first key was added first, so it is the oldest. Three runs guard against an answer that
    // depends on the order in which the search happens to list the items.
    for (int run = 0; run < 3; ++run) EXPECT_TRUE(same(call(ToviRemoteKeyLoad).key, first));
}

TEST_F(KeyStore, LockedKeyringIsItsOwnStatusAndMakesNoNewKey) {
    auto created = call(ToviRemoteKeyLoadOrCreate);
    ASSERT_EQ(created.status, ToviKeyStatusSuccess);
    tovi::testing::lockKeyrings();
    // The item is known to exist without its secret; reading or replacing it needs the keyring open.
    EXPECT_EQ(probe(), ToviKeyStatusSuccess);
    for (const int32_t mode : {ToviRemoteKeyLoad, ToviRemoteKeyLoadOrCreate}) {
        SCOPED_TRACE(mode);
        auto outcome = call(mode);
        EXPECT_EQ(outcome.status, ToviKeyStatusLocked);
        EXPECT_FALSE(outcome.key);
    }
    EXPECT_EQ(ToviRemoteKey(ToviRemoteKeyDelete, nullptr), ToviKeyStatusLocked);
    // The refused delete must have left the item in place.
    EXPECT_EQ(probe(), ToviKeyStatusSuccess);
}

TEST_F(KeyStore, LockedKeyringWithoutAKeyMakesNone) {
    tovi::testing::lockKeyrings();
    EXPECT_EQ(probe(), ToviKeyStatusNotFound);
    // The probe can tell that no item exists, but storing a new one needs the keyring open, so the
    // answer is Locked and not NotFound.
    auto outcome = call(ToviRemoteKeyLoadOrCreate);
    EXPECT_EQ(outcome.status, ToviKeyStatusLocked);
    EXPECT_FALSE(outcome.key);
}

TEST_F(KeyStore, AProgramLoadingThePluginByNameGetsTheSameKeyInEveryRun) {
    // The first argument is the mode: 2 makes the key, 1 loads it, 0 probes and 3 deletes, after
    // which 1 gives -25300, the not-found status.
    const std::string made = runProgram("2");
    // "0 " is the success status and the space printed before the public point, so it appears only
    // when a key came back. Comparing whole lines then compares both status and key.
    ASSERT_EQ(made.substr(0, 2), "0 ") << made;
    EXPECT_EQ(runProgram("1"), made);
    EXPECT_EQ(runProgram("2"), made);
    EXPECT_EQ(runProgram("0 probe"), "0");
    EXPECT_EQ(runProgram("3 probe"), "0");
    EXPECT_EQ(runProgram("1"), "-25300");
    const std::string remade = runProgram("2");
    ASSERT_EQ(remade.substr(0, 2), "0 ") << remade;
    // The key was deleted in between, so the new one is freshly generated and its point differs.
    EXPECT_NE(remade, made);
}
