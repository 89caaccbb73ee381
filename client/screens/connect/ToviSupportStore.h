#pragma once

// QML singleton `ToviSupportStore`: the voluntary tip jar's model. Three consumable products that
// unlock nothing, fetched and ordered by price, at most one fetch and one purchase at a time, each
// delivered transaction finished once per run, and one status line for the tip-jar sheet. It runs
// over a store seam; this platform's store has none, which the model reports as `unavailable`.
// One per program, shared by every window. Main thread only.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "tovi/store/StoreBackend.h"

class QQmlEngine;
class QJSEngine;

namespace tovi {

class ToviSupportStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // {id, displayName, displayPrice}, cheapest first.
    Q_PROPERTY(QVariantList products READ productList NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool purchasing READ purchasing NOTIFY changed)
    Q_PROPERTY(bool loadError READ loadError NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    static constexpr std::array<std::string_view, 3> productIDs{
        "app.velnor.tovi.tip.small", "app.velnor.tovi.tip.medium", "app.velnor.tovi.tip.large"};

    // The status lines as written for the store's first platform; the sheet shows them through
    // the display-text table, which gives this platform's words.
    struct Texts {
        static constexpr const char* thanks = "謝謝你支持 Velnor Tovi！所有功能會繼續免費提供。";
        static constexpr const char* revoked = "這筆贊助已由 Apple 撤銷。所有功能仍可免費使用。";
        static constexpr const char* unverified = "暫時無法驗證這筆交易，請稍後重新開啟 Tovi。";
        static constexpr const char* cancelled = "已取消，沒有完成購買。所有功能照常免費使用。";
        static constexpr const char* pending = "正在等候 Apple 核准；完成後會自動更新。你可以繼續使用 Tovi。";
        static constexpr const char* other = "Apple 尚未回傳購買結果，請稍後再確認。";
        static constexpr const char* failed = "購買未完成，請稍後再試。若 Apple 已扣款，重新開啟 Tovi 後會自動確認。";
    };

    // `observe` starts the two transaction listeners at once.
    ToviSupportStore(std::shared_ptr<store::StoreBackend> backend, bool observe, QObject* parent = nullptr);
    ~ToviSupportStore() override;

    // The program's store, made on first use over the backend `prepareShared` gives (this
    // platform's store, which has none, when nothing was given), listening from the start.
    static ToviSupportStore& shared();
    static void prepareShared(std::function<std::shared_ptr<store::StoreBackend>()> make);
    static ToviSupportStore* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void load();
    // The product of that identifier among the fetched ones; nothing happens for another.
    Q_INVOKABLE void purchase(const QString& productID);
    void purchase(const store::Product& product);

    const std::vector<store::Product>& products() const { return products_; }
    QVariantList productList() const;
    bool loading() const { return loading_; }
    bool purchasing() const { return purchasing_; }
    bool loadError() const { return loadError_; }
    bool unavailable() const { return unavailable_; }
    QString message() const { return message_; }

signals:
    void changed();

private:
    void fetched(store::FetchResult result);
    void handlePurchaseResult(const store::PurchaseResult& result, std::function<void()> done);
    void receive(const store::VerificationResult& result, std::function<void()> done);
    void setMessage(const QString& text);
    static bool known(std::string_view id, store::ProductType type);

    std::shared_ptr<store::StoreBackend> backend_;
    std::vector<store::Product> products_;
    bool loading_ = false;
    bool purchasing_ = false;
    bool loadError_ = false;
    bool unavailable_ = false;
    QString message_;
    std::set<std::uint64_t> handled_;
    std::set<std::uint64_t> revoked_;
    bool listening_ = false;
};

} // namespace tovi
