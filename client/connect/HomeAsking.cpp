// Asking a Mac to show a code: on the same network (with the cable path and the withdrawal of a
// shown code) and over a running stream.
#include "PairingFlows.h"

#include "PairingRules.h"
#include "tovi/core/Base64URL.h"
#include "tovi/pairing/PairingExchange.h"
#include "tovi/session/SafeText.h"

namespace tovi {
namespace {

std::string openOnMacLine(const std::string& n) {
    return n + " didn\u2019t show a code. On the Mac, choose Pair iPhone or iPad\u2026 in the Velnor Tovi menu, then tap " +
           n + " again.";
}
// The code is not scanned here: its link is pasted, or the code typed.
std::string shownLine(const std::string& n) { return n + " is showing a code. Paste its pairing link below, or type the code."; }
std::string noAnswerLine(const std::string& n) {
    return n + " didn\u2019t answer. Check that Velnor Tovi is open on it, then tap it again.";
}

// Builds a target from the endpoint that really answered, which may have been the fallback, and
// drops the fallback. A later withdrawal then dials the address where the code is showing.
HomeDialer::Target answeredAt(const HomeDialer::Winner& winner) {
    return {winner.endpoint, std::nullopt, winner.target.peerToPeer, winner.target.row, winner.target.label};
}

} // namespace

// Replaces any running ask with a new one: dial, check for a cable, exchange, then asked or
// askFailed back on the main side. busyRetried is true only for the automatic second try after a
// busy answer, and it keeps that try from scheduling a third.
void PairingFlows::startAsk(HomeAsk ask, bool busyRetried) {
    const auto identity = this->identity(true);
    // Returning here comes before any cancelling, so without an identity a running ask and its
    // status stay as they were.
    if (!identity) return;
    cancelDial(homeDialer_);
    if (pairingDial_) pairingDial_->cancel();
    pairingDial_.reset();
    host_.stopDialsForAsk();
    // Each ask gets its own number, stored both here and in the ask. Callbacks compare the number
    // they captured with attempt_, so a reply to an earlier ask cannot change the state of a newer
    // one.
    const auto attempt = ++attempt_;
    ask.attempt = attempt;
    ask.phase = HomeAsk::Phase::asking;
    homeAsk_ = ask;
    if (!pairing_.isIdle()) pairing_ = PairingPhase::idle();
    host_.pairingChanged();
    host_.setStatus(DiscoveryPolicy::HomeCopy::pairing(ask.name, ask.cableRow));

    // Asking again a saved Mac that removed this device: only that Mac's key will do.
    const auto pin = ask.savedID ? host_.savedPin(*ask.savedID) : std::nullopt;
    auto dialer = HomeDialer::make(*env_.network, {ask.target}, pin, env_.dials(*identity));
    homeDialer_ = dialer;
    // The dialer stores these callbacks, so they hold it weakly; a strong reference would make the
    // dialer own itself. homeDialer_ keeps it alive while the ask is current.
    std::weak_ptr<PairingFlows> weak = weak_from_this();
    std::weak_ptr<HomeDialer> weakDialer = dialer;
    dialer->onWinner = [weak, weakDialer, identity = *identity, busyRetried, attempt, name = ask.name](
                           HomeDialer::Winner winner) {
        const auto self = weak.lock();
        // The dialer has already let go of the winning connection, so each path that does not go
        // on to the exchange has to cancel it.
        if (!self || !weakDialer.lock()) return winner.connection->cancel();
        const auto cable = self->env_.cableCheck ? self->env_.cableCheck(*winner.connection) : CableAnswer{};
        // No cable goes ahead with claimed false, and a hardware cable goes ahead with claimed
        // true. A cable without hardware backing waits for the answer to confirmCable, and that
        // answer becomes the claim.
        if (!cable.cable || cable.hardware) {
            return self->askExchange(weakDialer.lock(), winner, identity, cable.cable, busyRetried, attempt);
        }
        // A cable that is not USB or Thunderbolt hardware could be anything: the person decides.
        self->onMain([weakDialer, winner, identity, busyRetried, attempt, name](PairingFlows& flows) {
            flows.host_.confirmCable(name, [weak = flows.weak_from_this(), weakDialer, winner, identity, busyRetried,
                                            attempt](bool yes) {
                const auto self = weak.lock();
                if (!self) return winner.connection->cancel();
                // The answer may come long after the question, so the exchange is posted back to
                // the network queue and both weak references are checked again there. If either
                // object has gone by then, the connection is closed without an ask being sent.
                self->env_.network->post([weak, weakDialer, winner, identity, busyRetried, attempt, yes] {
                    const auto self = weak.lock();
                    const auto dialer = weakDialer.lock();
                    if (!self || !dialer) return winner.connection->cancel();
                    self->askExchange(dialer, winner, identity, yes, busyRetried, attempt);
                });
            });
        });
    };
    dialer->onFailed = [weak, weakDialer, attempt](HomeDialer::Failed failed) {
        const auto self = weak.lock();
        if (!self) return;
        self->onMain([weakDialer, attempt, failed](PairingFlows& flows) {
            const auto dialer = weakDialer.lock();
            // The failure counts only if this dialer is still the current one and the number
            // matches; otherwise askFailed would clear the state of the ask that replaced it.
            if (!dialer || flows.homeDialer_ != dialer || flows.attempt_ != attempt) return;
            flows.homeDialer_.reset();
            flows.askFailed(failed);
        });
    };
    dialer->start();
}

// Network queue.
void PairingFlows::askExchange(const std::shared_ptr<HomeDialer>& dialer, const HomeDialer::Winner& winner,
                               const RemoteIdentity& identity, bool claimed, bool busyRetried, std::int64_t attempt) {
    if (!dialer) return winner.connection->cancel();
    // The cable claim is sent as true or left out, never as false. The request also carries both
    // fingerprints: this device's own and the one the Mac showed in the handshake.
    PairingAsk ask{std::string(PairRequest::ask), env_.deviceName, env_.model,
                   claimed ? std::optional<bool>(true) : std::nullopt, {}, identity.fingerprint(), winner.fingerprint};
    std::weak_ptr<PairingFlows> weak = weak_from_this();
    std::weak_ptr<HomeDialer> weakDialer = dialer;
    PairingExchanger::run(winner.connection, queues(), std::move(ask),
                          [weak, weakDialer, winner, claimed, busyRetried, attempt](PairingAnswer answer) {
                              const auto self = weak.lock();
                              if (!self) return;
                              self->onMain([weakDialer, winner, claimed, busyRetried, attempt,
                                            answer = std::move(answer)](PairingFlows& flows) {
                                  const auto dialer = weakDialer.lock();
                                  // A current reply releases the dialer before asked runs, because
                                  // asked may save the Mac and start a connection.
                                  if (dialer && flows.homeDialer_ == dialer && flows.attempt_ == attempt) {
                                      flows.homeDialer_.reset();
                                      return flows.asked(answer, winner, claimed, busyRetried);
                                  }
                                  // Superseded: a Mac now showing a code nobody will type is told to stop.
                                  if (answer.result && answer.result->reason == PairResult::shown) {
                                      flows.withdrawAsk(answeredAt(winner), winner.fingerprint);
                                  }
                              });
                          });
}

// Maps the Mac's reply to the next state. It works on a copy of homeAsk_, because end and the
// accepted path reset the member while the name, target and other details are still needed for the
// text and the saved record.
void PairingFlows::asked(const PairingAnswer& answer, const HomeDialer::Winner& winner, bool claimed, bool busyRetried) {
    if (!homeAsk_) return;
    auto ask = *homeAsk_;
    const auto& n = ask.name;
    const auto end = [&](const std::string& line) {
        homeAsk_.reset();
        host_.pairingChanged();
        host_.setStatus(line);
    };
    if (!answer.result) return end(noAnswerLine(n));
    const auto& result = *answer.result;
    if (result.ok) {
        // An ok result alone does not pair. acceptedOverCable must also return a value for the
        // claim that was made and the key that was seen; if it returns none, nothing is recorded
        // and the ask ends.
        const auto paired = PairingExchange::acceptedOverCable(result, claimed, winner.fingerprint);
        if (!paired) return end("Pairing didn\u2019t finish: " + n + " couldn\u2019t show it knows the code. Tap it to try again.");
        homeAsk_.reset();
        host_.pairingChanged();
        SavedMac mac;
        mac.macID = paired->macID;
        mac.fingerprint = Base64URL::encode(winner.fingerprint);
        // The Mac's own name is preferred over the row's name, but cleaning can leave it empty,
        // and then "Mac" is stored.
        mac.name = SafeText::label(result.name.value_or(n), SafeText::labelLimit);
        if (mac.name.empty()) mac.name = "Mac";
        mac.recognitionKey = paired->recognitionKey;
        mac.bonjourName = bonjourName(ask.target);
        mac.pairedAt = env_.wallClock ? env_.wallClock() : 0;
        mac.method = std::string(PairResult::cable);
        mac.homeTLS = true;
        // Recording comes first, because the connection and the status line below look up the
        // display name by macID.
        recorder_.record(mac, ask.replaces);
        host_.connectPinned(mac.macID, ask.target, winner.fingerprint, recorder_.displayName(mac.macID));
        startWatch(false, mac.macID);
        host_.setStatus("Paired with " + recorder_.displayName(mac.macID) + " over the cable.");
        return;
    }
    const auto reason = result.reason.value_or("");
    if (reason == PairResult::shown) {
        // homeAsk_ stays set while the code is on the Mac. The key and the answering endpoint are
        // kept with it, since cancelHomeAsk needs both to tell the Mac to stop showing the code.
        ask.phase = HomeAsk::Phase::shown;
        ask.askedKey = winner.fingerprint;
        ask.answered = winner.endpoint;
        ask.claimedCable = claimed;
        homeAsk_ = ask;
        host_.pairingChanged();
        return host_.setStatus(shownLine(n));
    }
    if (reason == PairResult::locked) return end("Unlock " + n + ", then tap it again.");
    // The first busy answer keeps the ask and tries once more after the wait taken from the
    // result, or busyDefault when there is none. The second busy answer falls through to the text
    // about opening the menu on the Mac.
    if (reason == PairResult::busy && !busyRetried) {
        const auto wait = PairingRules::busyRetry(result, false).value_or(Seconds(PairingRules::busyDefault));
        const auto attempt = ask.attempt;
        env_.main->after(wait, [weak = weak_from_this(), attempt] {
            const auto self = weak.lock();
            // A cancelled or replaced ask fails this check. If ask 4 is waiting here and another
            // row is tapped, attempt_ becomes 5 and the timer does nothing.
            if (!self || !self->homeAsk_ || self->homeAsk_->attempt != attempt || self->attempt_ != attempt) return;
            self->startAsk(*self->homeAsk_, true);
        });
        return;
    }
    if (reason == PairResult::openOnMac || reason == PairResult::busy) return end(openOnMacLine(n));
    end(result.unknownReasonMessage().value_or(openOnMacLine(n)));
}

// Handles a dial that got no winner. When a saved Mac was asked for and a different key answered,
// it moves on to another row of that Mac before telling the user that the key is new; other
// failures end with the no-answer line.
void PairingFlows::askFailed(const HomeDialer::Failed& failed) {
    if (!homeAsk_) return;
    const auto ask = *homeAsk_;
    homeAsk_.reset();
    host_.pairingChanged();
    // One -9808 among the collected statuses is enough, even when other addresses in the same dial
    // failed for another reason.
    const bool otherKey =
        std::find(failed.statuses.begin(), failed.statuses.end(), std::int32_t(-9808)) != failed.statuses.end();
    if (otherKey && ask.savedID) {
        // Another row of the same saved Mac may still be the Mac with the saved key.
        std::vector<std::string> tried;
        // The list of tried rows travels with each retry. If row A fails and then row B, the next
        // ask carries B and A, so the search below passes over both.
        if (ask.target.row) tried.push_back(*ask.target.row);
        tried.insert(tried.end(), ask.tried.begin(), ask.tried.end());
        const auto rows = host_.rows();
        const auto isTried = [&](const std::string& id) { return std::find(tried.begin(), tried.end(), id) != tried.end(); };
        std::vector<std::string> refused;
        // Reports just the tried rows that have no macID; a row that names a Mac is not passed to
        // pinRefused.
        for (const auto& row : rows) {
            if (isTried(row.id()) && !row.macID) refused.push_back(row.id());
        }
        if (!refused.empty()) host_.pinRefused(refused);
        // Takes the first untried row that names the same saved Mac. Away rows are left out, since
        // this ask works on the same network.
        const auto next = std::find_if(rows.begin(), rows.end(), [&](const FoundMac& row) {
            return row.route != FoundMac::Route::remote && row.macID == ask.savedID && !isTried(row.id());
        });
        if (next != rows.end()) {
            if (!next->endpoint) return;
            HomeAsk again;
            again.target = rowTarget(*next);
            again.name = next->name;
            again.cableRow = next->homeWord.kind == DiscoveryPolicy::RowWord::Kind::pairsOverCable;
            again.savedID = ask.savedID;
            again.tagNamed = ask.tagNamed;
            again.tried = std::move(tried);
            // The retry is a full new ask with its own attempt number. It starts with busyRetried
            // false, so a busy answer from this row gets its own wait.
            return startAsk(std::move(again), false);
        }
        // Reached only when no untried row of this Mac is left, so one row with a foreign key does
        // not mark the saved Mac as changed while another could still match.
        host_.markNewKey(*ask.savedID);
        return host_.setStatus(recorder_.displayName(*ask.savedID) +
                               " has a new key since this computer paired. Tap it to pair again.");
    }
    host_.setStatus(noAnswerLine(ask.name));
}

// Tells a Mac to stop showing a code by dialing it again with a cancel request. The key is pinned
// to the one seen when the code was shown, so a different Mac now at that address does not get the
// request. A new withdrawal replaces one still running.
void PairingFlows::withdrawAsk(const HomeDialer::Target& target, const Bytes& key) {
    const auto identity = this->identity(false);
    if (!identity) return;
    cancelDial(homeWithdrawal_);
    auto dialer = HomeDialer::make(*env_.network, {target}, key, env_.dials(*identity));
    // Held apart from homeDialer_, so a new ask can start without cutting off the withdrawal. This
    // member also keeps the dialer alive, as the callbacks hold it weakly.
    homeWithdrawal_ = dialer;
    std::weak_ptr<PairingFlows> weak = weak_from_this();
    std::weak_ptr<HomeDialer> weakDialer = dialer;
    // Runs after an answer or a failed dial alike, because the outcome changes nothing for the
    // user. It releases the dialer only if a later withdrawal has not taken its place.
    const auto cleared = [weak, weakDialer] {
        const auto self = weak.lock();
        if (!self) return;
        self->onMain([weakDialer](PairingFlows& flows) {
            if (const auto dialer = weakDialer.lock(); dialer && flows.homeWithdrawal_ == dialer) flows.homeWithdrawal_.reset();
        });
    };
    dialer->onWinner = [weak, weakDialer, identity = *identity, cleared](HomeDialer::Winner winner) {
        const auto self = weak.lock();
        if (!self || !weakDialer.lock()) return winner.connection->cancel();
        PairingAsk ask{std::string(PairRequest::cancel), self->env_.deviceName, self->env_.model, std::nullopt, {},
                       identity.fingerprint(), winner.fingerprint};
        PairingExchanger::run(winner.connection, self->queues(), std::move(ask), [cleared](PairingAnswer) { cleared(); });
    };
    dialer->onFailed = [cleared](HomeDialer::Failed) { cleared(); };
    dialer->start();
}

// Drops the current ask and, if its code is showing, withdraws it. In the asking phase there is
// nothing to withdraw yet: raising attempt_ makes the pending reply stale, and askExchange
// withdraws the code itself if that reply says one is shown.
void PairingFlows::cancelHomeAsk(bool idleStatus) {
    cancelDial(homeDialer_);
    if (!homeAsk_) return;
    ++attempt_;
    const auto ask = *homeAsk_;
    homeAsk_.reset();
    host_.pairingChanged();
    if (ask.phase == HomeAsk::Phase::shown && ask.askedKey && ask.answered) {
        withdrawAsk({*ask.answered, std::nullopt, ask.target.peerToPeer, ask.target.row, ask.name}, *ask.askedKey);
    }
    if (idleStatus) {
        const auto status = host_.status();
        // The status is reset only while it still shows one of this ask's own two lines, so a
        // newer message from elsewhere stays in place.
        if (status == DiscoveryPolicy::HomeCopy::pairing(ask.name, ask.cableRow) || status == shownLine(ask.name)) {
            host_.setStatus("Looking for Macs on this network");
        }
    }
}

// ---- over a running stream ----------------------------------------------------------------------

void PairingFlows::askOverStream(const PairingTarget& target, const std::string& mac, bool busyRetried) {
    // Asks the Mac of the running session for a code, with that session's key pinned. Staleness is
    // judged by comparing dialers instead of attempt numbers, so an ask here and a home ask do not
    // disturb each other's numbering.
    const auto identity = this->identity(true);
    if (!identity) return;
    cancelDial(overlayAskDialer_);
    overlayAskShown_.reset();
    setOverlayLine("Asking " + mac + " for a code\u2026");
    auto dialer = HomeDialer::make(*env_.network, {target.target}, target.key, env_.dials(*identity));
    overlayAskDialer_ = dialer;
    std::weak_ptr<PairingFlows> weak = weak_from_this();
    std::weak_ptr<HomeDialer> weakDialer = dialer;
    dialer->onWinner = [weak, weakDialer, identity = *identity, target, mac, busyRetried](HomeDialer::Winner winner) {
        const auto self = weak.lock();
        const auto dialer = weakDialer.lock();
        if (!self || !dialer) return winner.connection->cancel();
        PairingAsk ask{std::string(PairRequest::ask), self->env_.deviceName, self->env_.model, std::nullopt, {},
                       identity.fingerprint(), winner.fingerprint};
        PairingExchanger::run(winner.connection, self->queues(), std::move(ask),
                              [weak, weakDialer, winner, target, mac, busyRetried](PairingAnswer answer) {
                                  const auto self = weak.lock();
                                  if (!self) return;
                                  self->onMain([weakDialer, winner, target, mac, busyRetried,
                                                answer = std::move(answer)](PairingFlows& flows) {
                                      flows.overlayAsked(weakDialer.lock(), answer, winner, target, mac, busyRetried);
                                  });
                              });
    };
    dialer->onFailed = [weak, weakDialer, mac](HomeDialer::Failed) {
        const auto self = weak.lock();
        if (!self) return;
        self->onMain([weakDialer, mac](PairingFlows& flows) {
            const auto dialer = weakDialer.lock();
            // A newer ask has its own dialer in the member, so the late failure of an old one
            // leaves the new line alone.
            if (!dialer || flows.overlayAskDialer_ != dialer) return;
            flows.overlayAskDialer_.reset();
            flows.setOverlayLine(DiscoveryPolicy::overlayLine(std::nullopt, mac, "computer"));
        });
    };
    dialer->start();
}

void PairingFlows::overlayAsked(const std::shared_ptr<HomeDialer>& dialer, const PairingAnswer& answer,
                                const HomeDialer::Winner& winner, const PairingTarget& started, const std::string& mac,
                                bool busyRetried) {
    const auto shownAt = answeredAt(winner);
    // A null or different dialer means the ask was ended or replaced while the reply was on its
    // way. A code shown for it is withdrawn, and the overlay line is left as it is.
    if (!dialer || overlayAskDialer_ != dialer) {
        if (answer.result && answer.result->reason == PairResult::shown) withdrawAsk(shownAt, winner.fingerprint);
        return;
    }
    overlayAskDialer_.reset();
    if (!answer.result) return setOverlayLine(DiscoveryPolicy::overlayLine(std::nullopt, mac, "computer"));
    const auto& result = *answer.result;
    using Answer = DiscoveryPolicy::AskAnswer;
    Answer choice{Answer::Kind::otherReason};
    const auto reason = result.reason.value_or("");
    // An ok answer only selects the wording here; unlike in asked, no Mac is recorded.
    if (result.ok) {
        choice.kind = Answer::Kind::accepted;
    } else if (reason == PairResult::shown) {
        // Kept so that endOverlayAsk can later withdraw the code at the endpoint that answered.
        overlayAskShown_ = PairingTarget{shownAt, winner.fingerprint};
        choice.kind = Answer::Kind::shown;
    } else if (reason == PairResult::openOnMac) {
        choice.kind = Answer::Kind::openOnMac;
    } else if (reason == PairResult::locked) {
        choice.kind = Answer::Kind::locked;
    } else if (reason == PairResult::busy && !busyRetried) {
        const auto wait = PairingRules::busyRetry(result, false).value_or(Seconds(PairingRules::busyDefault));
        env_.main->after(wait, [weak = weak_from_this(), started, mac] {
            const auto self = weak.lock();
            // An empty line means the overlay ask has ended, and a set dialer means another ask is
            // already running; either way the retry is dropped. Returning below without a new line
            // keeps the "Asking" text up during the wait, which this check relies on.
            if (!self || !self->overlayAskLine_ || self->overlayAskDialer_) return;
            // The target is looked up again, because the session may have changed during the wait.
            // The retry goes ahead only if the key equals the one first asked, so it cannot move
            // to another Mac.
            auto target = self->overlayAskShown_ ? self->overlayAskShown_ : self->host_.sessionPairingTarget();
            if (target && target->key == started.key) self->askOverStream(*target, mac, true);
        });
        return;
    } else if (reason == PairResult::busy) {
        choice.kind = Answer::Kind::busy;
    } else if (auto said = result.unknownReasonMessage()) {
        // The Mac's own text for an unfamiliar reason is shown directly; without such text the
        // choice stays otherReason.
        return setOverlayLine(std::move(*said));
    }
    setOverlayLine(DiscoveryPolicy::overlayLine(choice, mac, "computer"));
}

// The withdrawal must come before the reset, since it reads its target and key from
// overlayAskShown_. With withdraw false the code stays on the Mac and is merely forgotten here.
void PairingFlows::endOverlayAsk(bool withdraw) {
    cancelDial(overlayAskDialer_);
    if (withdraw && overlayAskShown_) withdrawAsk(overlayAskShown_->target, overlayAskShown_->key);
    overlayAskShown_.reset();
    if (overlayAskLine_) setOverlayLine(std::nullopt);
}

} // namespace tovi
