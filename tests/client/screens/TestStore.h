#pragma once

// Test support: a store for the tip jar that sells, fails, is cancelled and delivers transactions
// when the test says so. Every request waits in a list until the test answers it.

#include <functional>
#include <utility>
#include <vector>

#include "tovi/store/StoreBackend.h"

namespace tovi::testing {

struct TestStore final : store::StoreBackend {
    std::vector<std::function<void(store::FetchResult)>> fetches;
    std::vector<std::pair<store::Product, std::function<void(store::PurchaseOutcome)>>> purchases;
    std::vector<std::pair<store::Transaction, std::function<void()>>> finishing;
    std::vector<std::uint64_t> finished;
    std::function<void(store::VerificationResult)> updates, unfinished;
    bool listening = false;
    // Finishes answer at once unless the test holds them.
    bool holdFinishes = false;

    void fetch(const std::vector<std::string>&, std::function<void(store::FetchResult)> done) override {
        fetches.push_back(std::move(done));
    }
    void purchase(const store::Product& product, std::function<void(store::PurchaseOutcome)> done) override {
        purchases.emplace_back(product, std::move(done));
    }
    void finish(const store::Transaction& transaction, std::function<void()> done) override {
        finished.push_back(transaction.id);
        if (holdFinishes) finishing.emplace_back(transaction, std::move(done));
        else done();
    }
    void listen(std::function<void(store::VerificationResult)> u, std::function<void(store::VerificationResult)> f) override {
        updates = std::move(u);
        unfinished = std::move(f);
        listening = true;
    }
    void stopListening() override { listening = false; }

    // Answers the oldest waiting fetch.
    void answerFetch(store::FetchResult result) {
        auto done = std::move(fetches.front());
        fetches.erase(fetches.begin());
        done(std::move(result));
    }
    void answerPurchase(store::PurchaseOutcome outcome) {
        auto done = std::move(purchases.front().second);
        purchases.erase(purchases.begin());
        done(std::move(outcome));
    }

    static store::Product product(const std::string& id, double price, std::string name = "Tip",
                                  store::ProductType type = store::ProductType::consumable) {
        return {id, type, price, std::move(name), "NT$" + std::to_string(int(price))};
    }
    // The three tips at their usual prices.
    static std::vector<store::Product> tips() {
        return {product("app.velnor.tovi.tip.large", 330, "大杯咖啡"), product("app.velnor.tovi.tip.small", 30, "一顆糖果"),
                product("app.velnor.tovi.tip.medium", 100, "一杯茶")};
    }
    static store::Verified sale(std::uint64_t id, const std::string& product = "app.velnor.tovi.tip.small") {
        return {{id, product, store::ProductType::consumable, std::nullopt}};
    }
};

} // namespace tovi::testing
