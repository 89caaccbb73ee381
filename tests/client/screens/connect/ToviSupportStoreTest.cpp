// The tip jar's model over a store that answers when told: fetching and ordering, one purchase at
// a time with every outcome's status line, each transaction finished once per set however many
// times it is delivered, and this platform's store, which has none.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "TestStore.h"
#include "screens/connect/ToviSupportStore.h"
#include "tovi/store/UnavailableStore.h"

namespace tovi {
namespace {

using testing::TestStore;
using Texts = ToviSupportStore::Texts;

// The fixture puts a ToviSupportStore over a backend that the test answers by hand, with no event
// loop. A test calls load or purchase, may look at the state while the request is open, and then
// gives the answer through the backend. Transactions also arrive unasked through the backend's two
// listeners, and both ways lead to the same finishing and the same status line. The test and the
// store share the backend, so it can still be inspected or answered after the store is gone.
struct SupportStore : ::testing::Test {
    std::shared_ptr<TestStore> backend = std::make_shared<TestStore>();
    std::unique_ptr<ToviSupportStore> store = std::make_unique<ToviSupportStore>(backend, true);

    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& p : store->products()) out.push_back(p.id);
        return out;
    }
    // Purchases take their product from the fetched list, so tests that buy something call this
    // first.
    void loaded() {
        store->load();
        backend->answerFetch(TestStore::tips());
    }
    void buy(std::uint64_t transaction) {
        store->purchase(store->products().front());
        backend->answerPurchase(store::PurchaseResult{store::Success{TestStore::sale(transaction)}});
    }
};

TEST_F(SupportStore, ProductsAreTheKnownConsumablesCheapestFirstInTheStoresOrderForEqualPrices) {
    store->load();
    EXPECT_TRUE(store->loading());
    store->load(); // a fetch already runs
    // The second load joined the open request instead of sending another, which is why one answer
    // is enough below.
    EXPECT_EQ(backend->fetches.size(), 1u);
    auto found = TestStore::tips();
    // Both extra products cost 1 and would stand first if let through. One has an id that is not a
    // known tip, the other has a known id but is not a consumable, so id and type are both
    // checked.
    found.push_back(TestStore::product("app.velnor.tovi.tip.other", 1));
    found.push_back(TestStore::product("app.velnor.tovi.tip.medium", 1, "subscription", store::ProductType::other));
    found[2].price = 30; // medium costs what small costs, and came after it
    backend->answerFetch(found);
    EXPECT_EQ(ids(), (std::vector<std::string>{"app.velnor.tovi.tip.small", "app.velnor.tovi.tip.medium", "app.velnor.tovi.tip.large"}));
    EXPECT_FALSE(store->loading());
    EXPECT_FALSE(store->loadError());
    EXPECT_FALSE(store->unavailable());
}

TEST_F(SupportStore, AShortOrFailedFetchIsALoadErrorAndAFailureKeepsWhatWasThere) {
    store->load();
    auto two = TestStore::tips();
    // Two of the three tips arrive: they are offered, but the missing one still counts as a load
    // error.
    two.pop_back();
    backend->answerFetch(two);
    EXPECT_EQ(store->products().size(), 2u);
    EXPECT_TRUE(store->loadError());
    store->load();
    EXPECT_FALSE(store->loadError()) << "cleared while the next fetch runs";
    // A failed fetch raises the error again but leaves the two products from before. The status
    // line stays empty, as it speaks of purchases and not of loading.
    backend->answerFetch(store::FetchFailed{});
    EXPECT_TRUE(store->loadError());
    EXPECT_EQ(store->products().size(), 2u);
    EXPECT_TRUE(store->message().isEmpty());
    store->load();
    backend->answerFetch(TestStore::tips());
    EXPECT_FALSE(store->loadError());
}

TEST_F(SupportStore, EachPurchaseOutcomeHasItsLineAndPurchasingEndsEveryTime) {
    loaded();
    // A cancellation can come as a result or as an error with its flag set, and both give the same
    // line; only an error without the flag reads as failed.
    const std::vector<std::pair<store::PurchaseOutcome, QString>> cases{
        {store::PurchaseResult{store::Success{TestStore::sale(1)}}, Texts::thanks},
        {store::PurchaseResult{store::UserCancelled{}}, Texts::cancelled},
        {store::PurchaseError{true, "cancelled"}, Texts::cancelled},
        {store::PurchaseError{false, "network"}, Texts::failed},
        {store::PurchaseResult{store::Pending{}}, Texts::pending},
        {store::PurchaseResult{store::OtherResult{}}, Texts::other},
        {store::PurchaseResult{store::Success{store::Unverified{TestStore::sale(2).transaction}}}, Texts::unverified},
    };
    // One store runs through the whole list, so an outcome that left purchasing on would block the
    // purchase after it.
    for (const auto& [outcome, line] : cases) {
        store->purchase(store->products()[1]);
        EXPECT_TRUE(store->purchasing());
        EXPECT_TRUE(store->message().isEmpty()) << "a new purchase clears the line";
        backend->answerPurchase(outcome);
        EXPECT_EQ(store->message(), line);
        EXPECT_FALSE(store->purchasing());
    }
    EXPECT_EQ(backend->finished, std::vector<std::uint64_t>{1}) << "an unverified transaction stays unfinished";
}

TEST_F(SupportStore, OnePurchaseAtATimeAndOnlyOfATip) {
    loaded();
    store->purchase(store->products()[0]);
    // Ignored because the first purchase is still open; it is not queued for later either.
    store->purchase(store->products()[2]);
    EXPECT_EQ(backend->purchases.size(), 1u);
    backend->answerPurchase(store::PurchaseResult{store::UserCancelled{}});
    const auto message = store->message();
    // Neither is a tip on offer, one by its id and one by its type. The calls return before
    // touching anything, so even the line of the cancelled purchase stays, though a real purchase
    // would clear it.
    store->purchase(TestStore::product("app.velnor.tovi.tip.other", 1));
    store->purchase(TestStore::product("app.velnor.tovi.tip.small", 1, "x", store::ProductType::other));
    EXPECT_TRUE(backend->purchases.empty());
    EXPECT_FALSE(store->purchasing());
    EXPECT_EQ(store->message(), message) << "nothing changes";
}

TEST_F(SupportStore, ATransactionIsFinishedOnceHoweverOftenItIsDelivered) {
    loaded();
    ASSERT_TRUE(backend->listening);
    // Holds back the answer to a finish, so the test can deliver the transaction again in the time
    // between the start and the end of finishing.
    backend->holdFinishes = true;
    backend->updates(TestStore::sale(7));
    backend->unfinished(TestStore::sale(7)); // while the first finish is still under way
    // The transaction has to be remembered when finishing starts. Remembering it only at the end
    // would let this second delivery through.
    EXPECT_EQ(backend->finished.size(), 1u);
    // Runs the held completion by hand, after which the thanks appear.
    backend->finishing.front().second();
    EXPECT_EQ(store->message(), Texts::thanks);
    backend->holdFinishes = false;
    // The purchase result of a transaction a listener delivered: not finished again, still thanked.
    store->purchase(store->products()[0]);
    store->purchase(store->products()[0]);
    backend->answerPurchase(store::PurchaseResult{store::Success{TestStore::sale(7)}});
    EXPECT_EQ(backend->finished.size(), 1u);
    EXPECT_EQ(store->message(), Texts::thanks);
    // Later revoked: finished again, once, as a revocation.
    auto revoked = TestStore::sale(7);
    // The id is the same as before, so remembering ids alone would drop this one. The revocation
    // makes it count as new, and its own repeat is dropped again, giving 7 twice in the finished
    // list.
    revoked.transaction.revocationDate = 1'700'000'000;
    backend->updates(revoked);
    backend->updates(revoked);
    EXPECT_EQ(backend->finished, (std::vector<std::uint64_t>{7, 7}));
    EXPECT_EQ(store->message(), Texts::revoked);
}

TEST_F(SupportStore, APendingPurchaseIsThankedWhenItsTransactionArrivesAndOtherProductsAreLeftAlone) {
    loaded();
    store->purchase(store->products()[0]);
    backend->answerPurchase(store::PurchaseResult{store::Pending{}});
    EXPECT_EQ(store->message(), Texts::pending);
    // The first is a consumable with a foreign id, the second a tip's id with another type.
    // Neither may be finished here or change the pending line.
    backend->updates(store::Verified{{9, "app.velnor.other", store::ProductType::consumable, std::nullopt}});
    backend->updates(store::Verified{{10, "app.velnor.tovi.tip.small", store::ProductType::other, std::nullopt}});
    EXPECT_TRUE(backend->finished.empty());
    EXPECT_EQ(store->message(), Texts::pending);
    // The listener alone brings the thanks: the purchase call was already answered with pending
    // and gets no second answer.
    backend->updates(TestStore::sale(11));
    EXPECT_EQ(store->message(), Texts::thanks);
}

TEST_F(SupportStore, GoingAwayStopsTheListenersAndLateAnswersAreDropped) {
    store->load();
    // The store is destroyed while its fetch is still open, but the fixture keeps the backend
    // alive so that it can answer late.
    store.reset();
    EXPECT_FALSE(backend->listening);
    // There is nothing to compare afterwards; what counts is that the late answer does not touch
    // the destroyed store.
    backend->answerFetch(TestStore::tips()); // reaches nothing
}

TEST(UnavailableSupportStore, ThisPlatformHasNoStoreSoNothingIsOfferedOrRetried) {
    ToviSupportStore store(std::make_shared<store::UnavailableStore>(), true);
    store.load();
    // Having no store is a state of its own, kept apart from a load error, because trying again
    // could not help.
    EXPECT_TRUE(store.unavailable());
    EXPECT_FALSE(store.loadError());
    EXPECT_FALSE(store.loading());
    EXPECT_TRUE(store.products().empty());
}

} // namespace
} // namespace tovi
