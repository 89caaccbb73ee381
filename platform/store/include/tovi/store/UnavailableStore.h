#pragma once

// This platform has no store for in-app purchases: every fetch reports that there is none, a
// purchase fails at once, and no transaction ever arrives.

#include "tovi/store/StoreBackend.h"

namespace tovi::store {

class UnavailableStore final : public StoreBackend {
public:
    void fetch(const std::vector<std::string>& ids, std::function<void(FetchResult)> done) override;
    void purchase(const Product& product, std::function<void(PurchaseOutcome)> done) override;
    void finish(const Transaction& transaction, std::function<void()> done) override;
    void listen(std::function<void(VerificationResult)> updates, std::function<void(VerificationResult)> unfinished) override;
    void stopListening() override {}
};

} // namespace tovi::store
