/*
 * Runs the support purchases over a store backend: it loads the known products, buys one at a time
 * and finishes the transactions that arrive. Transactions come by two paths, the backend's
 * listeners and the result of a purchase, and both end in receive, whose two id sets keep a
 * transaction delivered twice from being finished twice. Callbacks hold the object through a
 * QPointer, since the backend may answer after it is gone. Views follow the state through the
 * changed signal.
 */
#include "screens/connect/ToviSupportStore.h"

#include <QJSEngine>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

#include "tovi/store/UnavailableStore.h"

namespace tovi {

namespace {

// The static sits inside a function so that it is constructed on first use, whatever the order in
// which other statics start.
std::function<std::shared_ptr<store::StoreBackend>()>& sharedBackend() {
    static std::function<std::shared_ptr<store::StoreBackend>()> make;
    return make;
}

} // namespace

ToviSupportStore::ToviSupportStore(std::shared_ptr<store::StoreBackend> backend, bool observe, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
    if (!observe) return;
    listening_ = true;
    // The listeners hold the store weakly: an element arriving after it went is skipped.
    auto deliver = [self = QPointer<ToviSupportStore>(this)](store::VerificationResult result) {
        if (self) self->receive(result, [] {});
    };
    backend_->listen(deliver, deliver);
}

ToviSupportStore::~ToviSupportStore() {
    // Only an object that started the listeners stops them; one built without observing leaves the
    // backend's listening alone.
    if (listening_) backend_->stopListening();
}

ToviSupportStore& ToviSupportStore::shared() {
    static ToviSupportStore* store = [] {
        // Read once, on the first call: a factory given to prepareShared after that has no effect.
        // Without a factory, or when it returns null, the unavailable store stands in, so backend_
        // is not null here.
        auto& make = sharedBackend();
        std::shared_ptr<store::StoreBackend> backend = make ? make() : nullptr;
        if (!backend) backend = std::make_shared<store::UnavailableStore>();
        // Lives as long as the process; every window's engine sees the same one.
        return new ToviSupportStore(std::move(backend), true);
    }();
    return *store;
}

void ToviSupportStore::prepareShared(std::function<std::shared_ptr<store::StoreBackend>()> make) {
    sharedBackend() = std::move(make);
}

ToviSupportStore* ToviSupportStore::create(QQmlEngine*, QJSEngine*) {
    auto* store = &shared();
    // Without this the QML engine could take ownership and delete an object that other windows
    // still use.
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

bool ToviSupportStore::known(std::string_view id, store::ProductType type) {
    return type == store::ProductType::consumable && std::find(productIDs.begin(), productIDs.end(), id) != productIDs.end();
}

QVariantList ToviSupportStore::productList() const {
    QVariantList list;
    for (const auto& product : products_)
        list.push_back(QVariantMap{{"id", QString::fromStdString(product.id)},
                                   {"displayName", QString::fromStdString(product.displayName)},
                                   {"displayPrice", QString::fromStdString(product.displayPrice)}});
    return list;
}

void ToviSupportStore::setMessage(const QString& text) {
    message_ = text;
    emit changed();
}

void ToviSupportStore::load() {
    // One fetch at a time; the flag is cleared in fetched, whatever the result.
    if (loading_) return;
    loading_ = true;
    loadError_ = false;
    emit changed();
    std::vector<std::string> ids(productIDs.begin(), productIDs.end());
    backend_->fetch(ids, [self = QPointer<ToviSupportStore>(this)](store::FetchResult result) {
        if (self) self->fetched(std::move(result));
    });
}

void ToviSupportStore::fetched(store::FetchResult result) {
    if (auto* found = std::get_if<std::vector<store::Product>>(&result)) {
        std::vector<store::Product> kept;
        for (auto& product : *found)
            if (known(product.id, product.type)) kept.push_back(std::move(product));
        // Equal prices keep the store's order.
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.price < b.price; });
        products_ = std::move(kept);
        // A partial answer is both shown and flagged: if one known product is missing, the others
        // stay on offer while loadError_ is set.
        loadError_ = products_.size() != productIDs.size();
        unavailable_ = false;
    } else if (std::holds_alternative<store::NoStore>(result)) {
        // Nothing to retry: this platform has no store to sell through.
        unavailable_ = true;
        loadError_ = false;
    } else {
        // The products of an earlier load are kept, so a failed reload does not empty the list.
        loadError_ = true;
    }
    loading_ = false;
    emit changed();
}

void ToviSupportStore::purchase(const QString& productID) {
    const auto id = productID.toStdString();
    const auto found = std::find_if(products_.begin(), products_.end(), [&](const auto& p) { return p.id == id; });
    // Passes a copy, because a slot run by the changed signal could start a load that replaces
    // products_ while the purchase still uses its product.
    if (found != products_.end()) purchase(store::Product(*found));
}

void ToviSupportStore::purchase(const store::Product& product) {
    // A second request is dropped while one is running. The flag is set before the backend is
    // called and cleared on an error or when the result has been handled, which for a new
    // transaction means after its finish.
    if (purchasing_) return;
    if (!known(product.id, product.type)) return;
    purchasing_ = true;
    message_.clear();
    emit changed();
    backend_->purchase(product, [self = QPointer<ToviSupportStore>(this)](store::PurchaseOutcome outcome) {
        if (!self) return;
        if (auto* error = std::get_if<store::PurchaseError>(&outcome)) {
            self->message_ = error->userCancelled ? Texts::cancelled : Texts::failed;
            self->purchasing_ = false;
            emit self->changed();
            return;
        }
        self->handlePurchaseResult(std::get<store::PurchaseResult>(outcome), [self] {
            if (!self) return;
            self->purchasing_ = false;
            emit self->changed();
        });
    });
}

void ToviSupportStore::handlePurchaseResult(const store::PurchaseResult& result, std::function<void()> done) {
    if (const auto* success = std::get_if<store::Success>(&result)) {
        // Copied because the callback may run after the caller's result is gone.
        const auto verification = success->verification;
        receive(verification, [self = QPointer<ToviSupportStore>(this), verification, done] {
            // Even when the store is gone, done is still called, so the caller's chain is not left
            // waiting.
            if (!self) return done();
            // Also when the transaction had been delivered already by a listener.
            if (const auto* verified = std::get_if<store::Verified>(&verification)) {
                const auto& t = verified->transaction;
                // For a repeated delivery receive returns without a message, so the thanks must be
                // set here. A revoked transaction or an unknown product gets none, and an
                // unverified one keeps the message receive gave it.
                if (known(t.productID, t.productType) && !t.revocationDate) self->setMessage(Texts::thanks);
            }
            done();
        });
        return;
    }
    if (std::holds_alternative<store::UserCancelled>(result)) setMessage(Texts::cancelled);
    else if (std::holds_alternative<store::Pending>(result)) setMessage(Texts::pending);
    else setMessage(Texts::other);
    done();
}

void ToviSupportStore::receive(const store::VerificationResult& result, std::function<void()> done) {
    if (std::holds_alternative<store::Unverified>(result)) {
        // Left unfinished: the next start delivers it again.
        setMessage(Texts::unverified);
        return done();
    }
    const auto& transaction = std::get<store::Verified>(result).transaction;
    // A product not known here is left unfinished and gives no message.
    if (!known(transaction.productID, transaction.productType)) return done();
    // Into its set before the finish is awaited, so a second delivery meanwhile stops here.
    auto& seen = transaction.revocationDate ? revoked_ : handled_;
    // Purchases and revocations are counted apart, so one id can pass once as each: transaction 7
    // enters handled_ when bought and, if later revoked, still passes through revoked_. A single
    // set would swallow the revocation.
    if (!seen.insert(transaction.id).second) return done();
    // Taken out now because the callback may outlive the transaction reference.
    const bool revocation = transaction.revocationDate.has_value();
    backend_->finish(transaction, [self = QPointer<ToviSupportStore>(this), revocation, done] {
        if (self) self->setMessage(revocation ? Texts::revoked : Texts::thanks);
        done();
    });
}

} // namespace tovi
