// The stream screen's portrait side: the portrait metric set, the halves, and the key row.

#include "screens/stream/StreamScreenModel.h"

#include "input/surfaces/InputOverlay.h"
#include "input/surfaces/InputOverlayProxy.h"
#include "screens/stream/DuoPosture.h"
#include "screens/stream/KeyRow.h"
#include "session/StreamClient.h"

namespace tovi {

// QML finds a metric by its key, and a misspelled key reads as undefined there instead of failing
// the build. A key changed here has to change in its readers too.
QVariantMap StreamScreenModel::portrait() const {
    const auto& m = portrait_;
    return {{"padTop", m.padTop},         {"padSide", m.padSide},           {"padBottom", m.padBottom},
            {"rowGap", m.rowGap},         {"barHeight", m.barHeight},       {"buttonWidth", m.buttonWidth},
            {"buttonHeight", m.buttonHeight}, {"buttonRadius", m.buttonRadius}, {"buttonIcon", m.buttonIcon},
            {"buttonSpacing", m.buttonSpacing}, {"thumbWidth", m.thumbWidth}, {"thumbHeight", m.thumbHeight},
            {"thumbRadius", m.thumbRadius}, {"thumbSpacing", m.thumbSpacing}, {"thumbPad", m.thumbPad},
            {"thumbFade", m.thumbFade},   {"badge", m.badge},               {"capHeight", m.capHeight},
            {"keyGap", m.keyGap},         {"keyRowGap", m.keyRowGap},       {"splitKeys", m.splitKeys},
            {"phone", m.phone}};
}

QVariantMap StreamScreenModel::halves() const {
    return {{"pictureHeight", halves_.pictureHeight},
            {"controlsTop", halves_.controlsTop},
            {"panelTop", halves_.panelTop},
            {"keyRowHeight", halves_.keyRowHeight}};
}

double StreamScreenModel::paneAspect() const {
    // Without a client the rules get a default argument set, so a screen with no session still has
    // an aspect.
    if (!client_) return DuoRules::paneAspect({});
    const auto& settings = client_->hostSettings();
    const auto size = client_->videoSize();
    // The host's settings and their stream part may each be absent; the virtual display flag is
    // then passed as false.
    return DuoRules::paneAspect({client_->active().windowID().has_value(), textScale_,
                                 settings && settings->stream && settings->stream->onVirtualDisplay, double(size.width()),
                                 double(size.height())});
}

// KeyRow picks the keys and breaks them into rows of indices; each index then becomes a map of
// what its cap shows. The result depends on latched_ and keyboardShown_, so it has to be read
// again when either changes.
QVariantList StreamScreenModel::keyRows() const {
    const auto keys = portrait_.phone ? KeyRow::Keys::phone : KeyRow::Keys::full;
    const auto shown = KeyRow::shown(keys, activeKind() == "desktop");
    QVariantList rows;
    for (const auto& row : KeyRow::rows(shown, portrait_.splitKeys)) {
        QVariantList caps;
        for (const int index : row) {
            // The entries of a row are positions in KeyRow::all(), not in the shown list. The same
            // number goes out as "index" and comes back through tapKey.
            const auto& key = KeyRow::all()[static_cast<std::size_t>(index)];
            const bool open = key.kind == KeyRow::KeyKind::keyboard ? keyboardShown_ : KeyRow::held(key, latched_);
            // Indexed by the numeric value of KeyKind, so the names must stay in the order of that
            // enum.
            static const char* const kinds[] = {"press", "arrow", "modifier", "keyboard", "spotlight"};
            caps.push_back(QVariantMap{
                {"index", index},
                {"kind", kinds[static_cast<int>(key.kind)]},
                {"label", QString::fromStdString(key.label)},
                {"open", open},
                {"accessibleName", QString::fromStdString(KeyRow::accessibilityLabel(key, latched_, keyboardShown_))}});
        }
        rows.push_back(caps);
    }
    return rows;
}

void StreamScreenModel::tapKey(int index) {
    const auto& all = KeyRow::all();
    // An index outside the key table is dropped: with 20 keys, 0 to 19 pass and 20 does nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return;
    const auto tap = KeyRow::tap(all[static_cast<std::size_t>(index)], latched_);
    // The row's keyboard key only shows or hides the keyboard; the settings stay as they are.
    if (tap.toggleKeyboard) {
        if (overlay_) keyboard_->toggleKeyboard();
        else setKeyboardShown(!keyboardShown_);
        // Returning here leaves latched_ as it was, so a latched modifier is kept for the next
        // key, and no event is sent.
        return;
    }
    // Without a client the events are dropped, but the latch below is still updated.
    if (client_ && !tap.events.empty()) {
        client_->noteAction();
        for (const auto& event : tap.events) {
            // The text context is dropped before the event goes out, so it is not carried past a
            // key that ends a composition.
            if (endsComposition(event) && overlay_) overlay_->invalidateTextContext();
            client_->sendFromKeyRow(event);
        }
    }
    if (tap.latched != latched_) {
        latched_ = tap.latched;
        emit keysChanged();
    }
}

} // namespace tovi
