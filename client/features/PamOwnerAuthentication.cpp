/*
 * Asks for the owner's password and checks it through PAM on a worker thread. evaluate opens a
 * question, submit takes the password and posts the check, and the verdict comes back through the
 * main scheduler to the stored reply. An attempt number ties each verdict to its question. The
 * state has no lock, so calls belong on the main scheduler's thread.
 */
#include "PamOwnerAuthentication.h"

#include <QByteArray>

#include <cstring>

#include "tovi/core/Log.h"

namespace tovi {

namespace {

void wipe(QString& text) {
    // Only a copy of our own may be written; a shared one belongs to the caller's field.
    if (text.isDetached() && !text.isEmpty()) explicit_bzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace

PamOwnerAuthentication::PamOwnerAuthentication(std::shared_ptr<Scheduler> main, PamCheck::Options options)
    : main_(std::move(main)), options_(std::move(options)), alive_(std::make_shared<Alive>(Alive{this})) {
    // If the current user cannot be found the name stays empty, and cannotEvaluate then reports
    // unavailable.
    if (options_.user.empty()) options_.user = PamCheck::currentUser().value_or("");
}

PamOwnerAuthentication::~PamOwnerAuthentication() {
    alive_->self = nullptr;
    worker_.reset(); // a check under way finishes first; its answer finds nobody
}

std::optional<OwnerAuthentication::Unavailable> PamOwnerAuthentication::cannotEvaluate() {
    if (options_.user.empty()) return Unavailable{};
    return std::nullopt;
}

void PamOwnerAuthentication::evaluate(const std::string& reason, Reply reply) {
    // Answers an earlier question as cancelled before its reply is overwritten below.
    cancel();
    ++attempt_;
    reply_ = std::move(reply);
    asking_ = true;
    reason_ = QString::fromStdString(reason);
    emit changed();
}

void PamOwnerAuthentication::cancel() {
    if (!asking_ && !checking_) return;
    // A check under way cannot be stopped; its answer is dropped when it comes.
    ++attempt_;
    asking_ = false;
    checking_ = false;
    emit changed();
    // Comes last because the reply may start a new evaluation, which needs the old state cleared.
    answer({false, cancelledText});
}

void PamOwnerAuthentication::submit(QString password) {
    // A second submit during a check also ends here, since asking_ is already false.
    if (!asking_) {
        wipe(password);
        return;
    }
    QByteArray utf8 = password.toUtf8();
    wipe(password);
    // Shared, so copies of the posted task refer to one secret and the single wipe after the check
    // covers them.
    auto secret = std::make_shared<SecretText>(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    explicit_bzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    asking_ = false;
    checking_ = true;
    emit changed();
    if (!worker_) worker_ = std::make_unique<ThreadScheduler>("tovi.auth");
    std::weak_ptr<Alive> alive = alive_;
    // Options and scheduler are copied in, so the worker thread touches no member of this object.
    worker_->post([secret, options = options_, main = main_, alive, attempt = attempt_] {
        const auto verdict = PamCheck::verify(options, *secret);
        secret->wipe();
        main->post([alive, attempt, verdict] {
            const auto held = alive.lock();
            // If attempt 1 is being checked when cancel raises the number to 2, its verdict stops
            // here; cancel has already answered.
            if (!held || !held->self || held->self->attempt_ != attempt) return;
            auto* self = held->self;
            if (verdict.outcome == PamCheck::Outcome::unavailable)
                Log::warning("auth", "app lock: the password could not be checked: " + verdict.detail);
            self->checking_ = false;
            emit self->changed();
            self->answer(resultOf(verdict));
        });
    });
}

OwnerAuthentication::Result PamOwnerAuthentication::resultOf(const PamCheck::Verdict& verdict) {
    switch (verdict.outcome) {
    case PamCheck::Outcome::accepted:
        return {true, std::nullopt};
    case PamCheck::Outcome::refused:
        return {false, refusedText};
    case PamCheck::Outcome::unavailable:
        break;
    }
    return {false, unavailableText};
}

void PamOwnerAuthentication::answer(Result result) {
    // Moved out before the call, so a reply is used once and a new one stored during the call is
    // not cleared.
    auto reply = std::move(reply_);
    reply_ = nullptr;
    if (reply) reply(std::move(result));
}

} // namespace tovi
