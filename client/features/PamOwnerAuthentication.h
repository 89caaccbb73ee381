#pragma once

// Device-owner authentication on Linux: the app's own password prompt (published for the lock's
// views) and a PAM check of the current account on a thread of its own. The typed password is
// held only in a SecretText from the prompt's answer to the end of the check, then wiped; it is
// never logged. Main thread, except the check.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "OwnerAuthentication.h"
#include "tovi/PamCheck.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class PamOwnerAuthentication : public QObject, public OwnerAuthentication {
    Q_OBJECT
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString reason READ reason NOTIFY changed)

public:
    static constexpr const char* refusedText = "密碼不正確。";
    static constexpr const char* cancelledText = "已取消驗證。";
    static constexpr const char* unavailableText = "無法以本機帳號驗證，請稍後再試。";

    // `options.user` empty: the account this process runs as.
    PamOwnerAuthentication(std::shared_ptr<Scheduler> main, PamCheck::Options options);
    ~PamOwnerAuthentication() override;

    std::optional<Unavailable> cannotEvaluate() override;
    void evaluate(const std::string& reason, Reply reply) override;
    void cancel() override;
    QObject* prompt() override { return this; }

    bool asking() const { return asking_; }
    bool checking() const { return checking_; }
    QString reason() const { return reason_; }

    // The prompt's answer. The text is wiped here as far as this copy reaches; the caller clears its field.
    Q_INVOKABLE void submit(QString password);
    // The prompt's cancel button.
    Q_INVOKABLE void dismiss() { cancel(); }

    static OwnerAuthentication::Result resultOf(const PamCheck::Verdict& verdict);

signals:
    void changed();

private:
    struct Alive {
        PamOwnerAuthentication* self;
    };
    void answer(Result result);

    std::shared_ptr<Scheduler> main_;
    PamCheck::Options options_;
    std::unique_ptr<ThreadScheduler> worker_;
    Reply reply_;
    std::uint64_t attempt_ = 0; // an answer of an older attempt is dropped
    bool asking_ = false;
    bool checking_ = false;
    QString reason_;
    std::shared_ptr<Alive> alive_;
};

} // namespace tovi
