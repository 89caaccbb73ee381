#pragma once

// What the tip jar needs of a platform's in-app store: fetching products, buying one, the stream
// of transactions as they happen, the transactions left unfinished by an earlier run, and
// finishing a delivered transaction. Every callback runs on the main thread, possibly before the
// call that asked for it returns.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovi::store {

enum class ProductType { consumable, other };

struct Product {
    std::string id;
    ProductType type = ProductType::consumable;
    double price = 0;         // for ordering only
    std::string displayName;
    std::string displayPrice; // the store's own price text
};

struct Transaction {
    std::uint64_t id = 0;
    std::string productID;
    ProductType productType = ProductType::consumable;
    std::optional<std::int64_t> revocationDate; // seconds since 1970; absent unless revoked
};

struct Verified { Transaction transaction; };
struct Unverified { Transaction transaction; };
using VerificationResult = std::variant<Verified, Unverified>;

// What a fetch gives: the products found (in the store's order), a failure, or no store at all
// on this platform.
struct FetchFailed {};
struct NoStore {};
using FetchResult = std::variant<std::vector<Product>, FetchFailed, NoStore>;

// What a purchase gives back when it returns.
struct Success { VerificationResult verification; };
struct UserCancelled {};
struct Pending {};
struct OtherResult {};
using PurchaseResult = std::variant<Success, UserCancelled, Pending, OtherResult>;
// A purchase that failed instead of returning a result.
struct PurchaseError {
    bool userCancelled = false;
    std::string what;
};
using PurchaseOutcome = std::variant<PurchaseResult, PurchaseError>;

class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    virtual void fetch(const std::vector<std::string>& ids, std::function<void(FetchResult)> done) = 0;
    virtual void purchase(const Product& product, std::function<void(PurchaseOutcome)> done) = 0;
    virtual void finish(const Transaction& transaction, std::function<void()> done) = 0;
    // Starts both listeners: `updates` gets transactions as they happen, `unfinished` those an
    // earlier run left unfinished. They are called until `stopListening`.
    virtual void listen(std::function<void(VerificationResult)> updates, std::function<void(VerificationResult)> unfinished) = 0;
    virtual void stopListening() = 0;
};

} // namespace tovi::store
