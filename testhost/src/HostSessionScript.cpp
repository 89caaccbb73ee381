// HostSession's scripted behaviour: the scenario's actions and the options' goodbye.

#include "testhost/HostSession.h"

#include "testhost/HostCall.h"

namespace tovi::testhost {

// Hands each action whose fromConnection flag equals the argument to at() with its own time, so
// the two groups can be started by two separate calls. Nothing is sent or changed here, and
// without a scenario nothing is scheduled.
void HostSession::play(bool fromConnection) {
    if (!context_.scenario) return;
    for (std::size_t i = 0; i < context_.scenario->actions.size(); ++i) {
        const auto& action = context_.scenario->actions[i];
        if (action.fromConnection != fromConnection) continue;
        auto scenario = context_.scenario; // the action lives as long as its timer
        const auto* send = std::get_if<ScenarioAction::Send>(&action.what);
        if (send && send->repeat > 1) {
            // Copies at the same time go out in one turn; spaced copies each at its own time.
            const auto copies = send->every > 0 ? 1 : send->repeat;
            // Printed once for the whole series, while it is being scheduled; a single send is
            // announced by act() at the moment it goes out.
            context_.print("connection " + std::to_string(peer_.connection) + ": sending " + std::string(name(send->kind)) +
                           " of " + std::to_string(send->payload.size()) + " bytes, " + std::to_string(send->repeat) + " times");
            // With at 1, every 2 and repeat 3, copies is 1 and callbacks are set for 1, 3 and 5.
            // With every 0 and repeat 3, copies is 3, so the loop runs once and its one callback
            // sends all three.
            for (int k = 0; k < send->repeat; k += copies)
                at(action.at + k * send->every, [scenario, i, copies](HostSession& s) {
                    const auto& copy = std::get<ScenarioAction::Send>(scenario->actions[i].what);
                    for (int c = 0; c < copies; ++c) s.send(copy.kind, copy.payload, copy.keyframe);
                });
            continue;
        }
        // The callback takes the index and the shared scenario instead of the reference `action`,
        // which would dangle if the scenario went away before the timer fires.
        at(action.at, [scenario, i](HostSession& s) { s.act(scenario->actions[i]); });
    }
}

// Runs one action now. The branch is chosen at compile time from the variant's alternative, and
// the last else has no type test: it takes whatever is left and reads `windows`. A new alternative
// therefore needs its own branch before that else.
void HostSession::act(const ScenarioAction& action) {
    const auto who = "connection " + std::to_string(peer_.connection) + ": ";
    std::visit(
        [&](const auto& what) {
            using T = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<T, ScenarioAction::Send>) {
                context_.print(who + "sending " + std::string(name(what.kind)) + " of " +
                               std::to_string(what.payload.size()) + " bytes");
                send(what.kind, what.payload, what.keyframe);
                if (what.kind == StreamMessageKind::toviColorState) colorStateSent(what.payload);
            } else if constexpr (std::is_same_v<T, ScenarioAction::Silent>) {
                context_.print(who + (what.silent ? "going silent" : "speaking again"));
                // Only the flag changes and the connection stays open, so a later action with
                // silent false undoes it.
                silent_ = what.silent;
            } else if constexpr (std::is_same_v<T, ScenarioAction::Drop>) {
                context_.print(who + "dropping the connection");
                end(true);
            } else if constexpr (std::is_same_v<T, Goodbye>) {
                sayGoodbye(what);
            } else if constexpr (std::is_same_v<T, ScenarioAction::Offer>) {
                offer(what.paths);
            } else if constexpr (std::is_same_v<T, ScenarioAction::Copy>) {
                // The empty third field is the own marker. Content that MacPasteboard takes from a
                // device carries its launch ID there, while a scripted copy counts as the Mac's
                // own.
                if (context_.pasteboard) context_.pasteboard->copy({what.types, what.text, std::nullopt, what.image});
            } else if constexpr (std::is_same_v<T, ScenarioAction::Chat>) {
                if (files_) files_->sendMessage(what.text);
            } else if constexpr (std::is_same_v<T, ScenarioAction::Withdraw>) {
                context_.print(who + "withdrawing the file transfer");
                if (files_) files_->cancel("The Mac withdrew it.");
            } else if constexpr (std::is_same_v<T, ScenarioAction::Call>) {
                const auto call = files_ ? HostCall::from(files_->call()) : nullptr;
                if (!call) context_.print(who + "no file channel to call on");
                else if (what.join) call->invite();
                else call->leave();
            } else if constexpr (std::is_same_v<T, ScenarioAction::Annotate>) {
                context_.print(who + "opening an annotation session with " + std::to_string(what.marks.size()) +
                               " mark(s)");
                send(StreamMessageKind::toviAnnotations, Wire::encode(annotations_.open(what.marks, what.session)));
            } else if constexpr (std::is_same_v<T, ScenarioAction::Mark>) {
                // draw() can give no packet, and then nothing is printed or sent.
                if (const auto packet = annotations_.draw(what.mark)) {
                    context_.print(who + "drawing a mark");
                    send(StreamMessageKind::toviAnnotations, Wire::encode(*packet));
                }
            } else {
                context_.print(who + "now " + std::to_string(what.windows.size()) + " window(s)");
                // The new list replaces the old one whole, and it must be in place before
                // desktopChanged() is called.
                desktop_.replaceWindows(what.windows);
                desktopChanged();
            }
        },
        action.what);
}

// An unset goodbye becomes an empty string, so the caller has to find out beforehand whether the
// options ask for one at all.
Goodbye HostSession::scriptedGoodbye() const {
    const auto& o = context_.options;
    return Goodbye{o.goodbye.value_or(""), o.goodbyeMessage, o.goodbyeMinimumVersion, o.goodbyeReconnect};
}

} // namespace tovi::testhost
