/*
 * Nothing is deferred: the callbacks given to fetch, purchase and finish run inside the call,
 * before it returns, so callers must be ready for an immediate answer.
 */
#include "tovi/store/UnavailableStore.h"

namespace tovi::store {

void UnavailableStore::fetch(const std::vector<std::string>&, std::function<void(FetchResult)> done) { done(NoStore{}); }

void UnavailableStore::purchase(const Product&, std::function<void(PurchaseOutcome)> done) {
    done(PurchaseError{false, "no store on this platform"});
}

void UnavailableStore::finish(const Transaction&, std::function<void()> done) { done(); }

void UnavailableStore::listen(std::function<void(VerificationResult)>, std::function<void(VerificationResult)>) {}

} // namespace tovi::store
