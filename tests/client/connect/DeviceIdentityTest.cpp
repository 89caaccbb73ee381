// The identity cache over a key store: one key for concurrent first requests, errors that are
// never taken as "no key", the key file of the connect program, and the pin check.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "connect/DeviceIdentity.h"
#include "connect/SessionTLS.h"
#include "tovi/identity/RemoteKey.h"

namespace tovi {
namespace {

// A store answering with a fixed status, or holding one key made on the first create.
class ScriptedStore final : public KeyStore {
public:
    // Not found stands for an empty store. Any other value is returned as it is while no key is
    // held.
    std::int32_t status = ToviKeyStatusNotFound;
    // Atomic because the first test calls the store from two threads.
    std::atomic<int> creates{0};
    KeyHandle key;

    std::int32_t call(Mode mode, KeyHandle* out) override {
        if (key && mode != Mode::probe) {
            *out = key;
            return ToviKeyStatusSuccess;
        }
        // A key is made only for loadOrCreate on an empty store, so a locked keyring returns its
        // status and leaves creates at 0.
        if (status != ToviKeyStatusNotFound || mode != Mode::loadOrCreate) return status;
        ++creates;
        // The key has no lock of its own. The concurrent test relies on DeviceIdentity letting one
        // caller at a time into the store.
        key = *RemoteKey::generate();
        *out = key;
        return ToviKeyStatusSuccess;
    }
};

TEST(DeviceIdentity, ConcurrentFirstRequestsMakeOneKey) {
    auto store = std::make_shared<ScriptedStore>();
    DeviceIdentity identity(store);
    // Asking for an existing key makes none, and this miss must not keep the later requests from
    // creating one.
    EXPECT_FALSE(identity.existing());
    Bytes first, second;
    // Each thread writes its own variable and both are read after the joins, so the results need
    // no lock.
    std::thread a([&] { first = std::get<RemoteIdentity>(identity.loadOrCreate()).fingerprint(); });
    std::thread b([&] { second = std::get<RemoteIdentity>(identity.loadOrCreate()).fingerprint(); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(store->creates, 1);
    // Cached for the process: a key gone later changes nothing.
    store->key.reset();
    EXPECT_EQ(identity.existing()->fingerprint(), first);
}

TEST(DeviceIdentity, AnUnreachableKeyringIsNeverNoKey) {
    for (const auto status : {ToviKeyStatusLocked, ToviKeyStatusNoKeyring, ToviKeyStatusBusFailure,
                              ToviKeyStatusNotAvailable, ToviKeyStatusDecode}) {
        // A new store and identity for each status, so that nothing cached in one round reaches
        // the next.
        auto store = std::make_shared<ScriptedStore>();
        store->status = status;
        DeviceIdentity identity(store);
        const auto made = identity.loadOrCreate();
        ASSERT_TRUE(std::holds_alternative<DeviceIdentity::IdentityError>(made));
        EXPECT_EQ(std::get<DeviceIdentity::IdentityError>(made).description,
                  "desktop keyring (" + std::to_string(status) + ")");
        EXPECT_EQ(store->creates, 0) << status;          // no new key over a key that may exist
        EXPECT_FALSE(identity.keyPositivelyGone()) << status; // saved Macs are kept
    }
    // Of the statuses tried here, only not found counts as proof that the key is gone.
    auto gone = std::make_shared<ScriptedStore>();
    EXPECT_TRUE(DeviceIdentity(gone).keyPositivelyGone());
}

struct KeyFileTest : ::testing::Test {
    // The process id and test name keep parallel runs and the tests of this fixture out of each
    // other's folders.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("tovi-keyfile-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(KeyFileTest, IsMadeOwnerOnlyWhenMissingAndReadAfterwards) {
    const auto file = folder / "device.key";
    FileKeyStore store(file);
    // A probe takes no output handle and creates nothing, so the file is still missing for the
    // next call.
    EXPECT_EQ(store.call(KeyStore::Mode::probe, nullptr), ToviKeyStatusNotFound);
    KeyHandle made;
    ASSERT_EQ(store.call(KeyStore::Mode::loadOrCreate, &made), ToviKeyStatusSuccess);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask strips the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 97);
    KeyHandle again;
    // A second store on the same path holds nothing in memory from the first, so equal keys show
    // that the file was read.
    ASSERT_EQ(FileKeyStore(file).call(KeyStore::Mode::load, &again), ToviKeyStatusSuccess);
    EXPECT_EQ(RemoteKey::exportPrivate(made), RemoteKey::exportPrivate(again));
}

TEST_F(KeyFileTest, AFileThatHoldsNoKeyIsAnErrorAndIsKept) {
    const auto file = folder / "device.key";
    // The temporary stream closes at the end of the statement, so all 9 bytes are on disk before
    // the store reads them. The same size afterwards shows that loadOrCreate did not replace the
    // file.
    std::ofstream(file) << "not a key";
    KeyHandle key;
    EXPECT_EQ(FileKeyStore(file).call(KeyStore::Mode::loadOrCreate, &key), ToviKeyStatusDecode);
    EXPECT_EQ(std::filesystem::file_size(file), 9u);
}

TEST(PinCheck, AcceptsThePinOrAnyKeyWithoutOne) {
    const Bytes pin(32, 7), other(32, 8);
    int refusals = 0;
    auto pinned = SessionTLS::pinCheck(pin, {}, [&] { ++refusals; });
    EXPECT_TRUE(pinned(pin));
    EXPECT_FALSE(pinned(other));
    // No key at all is refused like a wrong one, and both call the handler, which makes 2.
    EXPECT_FALSE(pinned(std::nullopt));
    EXPECT_EQ(refusals, 2);
    auto also = SessionTLS::pinCheck(pin, {other}, {});
    EXPECT_TRUE(also(other));
    auto open = SessionTLS::pinCheck(std::nullopt, {}, [&] { ++refusals; });
    EXPECT_TRUE(open(other));
    EXPECT_FALSE(open(std::nullopt)); // a Mac must show a key
    // Still 2: without a pin, a missing key is refused but the handler is not called.
    EXPECT_EQ(refusals, 2);
}

TEST(SessionParameters, AnIdentityFailureIsTheStatusText) {
    auto store = std::make_shared<ScriptedStore>();
    store->status = ToviKeyStatusLocked;
    DeviceIdentity identity(store);
    const auto result = SessionTLS::sessionParameters(identity, DiscoveryPolicy::HomeTrust::open(), false, {});
    // The result holds either parameters or a text. The text wraps the identity error, here the
    // keyring status, in a sentence for the user.
    EXPECT_EQ(std::get<std::string>(result), "This computer couldn\u2019t make its key (desktop keyring (-25308)).");
    // An empty store, so the key is created on the way and the parameters come back instead of a
    // text.
    auto good = std::make_shared<ScriptedStore>();
    DeviceIdentity fine(good);
    const auto made = SessionTLS::sessionParameters(fine, DiscoveryPolicy::HomeTrust::saved(Bytes(32, 1)), true, {});
    const auto& parameters = std::get<ConnectionParameters>(made);
    EXPECT_TRUE(parameters.tls);
    EXPECT_TRUE(parameters.peerToPeer);
    EXPECT_EQ(parameters.serviceClass, ServiceClass::interactiveVideo);
}

} // namespace
} // namespace tovi
