// The connect screen's per-Mac menu: its entries for a row, its actions (connecting, files,
// groups, forgetting, waking, the desktop shortcut) and renaming a saved Mac.

#include "WindowSession.h"

#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

#include "connect/store/ToviShortcut.h"
#include "screens/connect/DeviceMenu.h"
#include "session/StreamClient.h"
#include "tovi/core/Log.h"

namespace tovi {

// The pointer leads into the list that discovery_ holds, so use it at once and don't keep it
// across a change of that list. An unknown row id gives null.
const FoundMac* WindowSession::row(const QString& rowID) const {
    const auto& macs = discovery_->macs();
    const auto found = std::find_if(macs.begin(), macs.end(), [&](const FoundMac& r) { return r.id() == rowID.toStdString(); });
    return found == macs.end() ? nullptr : &*found;
}

// A row that is gone or has no macID gets an empty menu. menuAction() makes the same check, so
// both agree on which rows can be acted on.
QVariantList WindowSession::menuFor(const QString& rowID) const {
    QVariantList out;
    const auto* found = row(rowID);
    if (!found || !found->macID) return out;
    const auto saved = commands_.savedMac(*found->macID);
    // A saved Mac shows its display name from the saved records; one only discovered shows the
    // name it was found under.
    const auto name = saved ? commands_.displayName(*found->macID) : found->name;
    for (const auto& entry : DeviceMenu::entries(*found, saved, store_.deviceGroups(), name)) {
        out.push_back(QVariantMap{{"action", QString::fromStdString(entry.action)},
                                  {"title", QString::fromStdString(entry.title)},
                                  {"argument", QString::fromStdString(entry.argument)},
                                  {"checked", entry.checked},
                                  {"inGroupMenu", entry.inGroupMenu}});
    }
    return out;
}

void WindowSession::menuAction(const QString& rowID, const QString& action, const QString& argument) {
    const auto* found = row(rowID);
    if (!found || !found->macID) return;
    // The id is copied because found points into the discovery list, which an action may change
    // before the id is used again.
    const auto macID = *found->macID;
    if (action == "connect") return connectRow(rowID);
    if (action == "connectRemotely" || action == "files") {
        // A remote dial the user chose takes the place of a pending reconnect, so that one is
        // dropped before the dial starts.
        client_->dropReconnect();
        return dialSaved(macID, action == "files" ? DialReason::files : DialReason::connectRemotely);
    }
    // An argument that is not a UUID reaches moveMac() as an empty value; it does not stop the
    // action.
    if (action == "group") return commands_.moveMac(macID, Uuid::parse(argument.toStdString()));
    if (action == "forget") return commands_.forget(macID);
    if (action == "wake") return wakeMac(QString::fromStdString(macID));
    // Everything below is for the desktop shortcut; an unknown action ends here without effect.
    if (action != "shortcut") return;
    const auto desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty()) {
        // Each prompt takes a new random id, so two prompts with the same text can still be told
        // apart.
        prompt_ = ToviShortcutPrompt{Uuid::random(), "無法完成桌面捷徑設定。" + std::string(ToviShortcut::noDesktopFolder),
                                     std::nullopt};
        emit changed();
        return;
    }
    // The result may arrive after the window session is gone. QPointer then reads null, and the
    // copied main_ lets the callback post without touching the session.
    QPointer<WindowSession> self(this);
    auto main = main_;
    ToviShortcut::write(macID, commands_.displayName(macID), desktop.toStdString(), [self, main](ToviShortcut::Result result) {
        // The session is checked and changed only inside the posted step, on the main scheduler,
        // not in the callback itself.
        main->post([self, result = std::move(result)] {
            if (!self) return;
            // The result holds either the path of the file made, whose last part is shown in the
            // prompt, or an error, which is both logged and described to the user.
            if (const auto* file = std::get_if<std::filesystem::path>(&result)) {
                self->prompt_ = ToviShortcutPrompt{Uuid::random(), "已在桌面建立「" + file->filename().string() + "」。", std::nullopt};
            } else {
                const auto& error = std::get<ToviShortcutError>(result);
                Log::warning(Log::Tag::keys, "desktop shortcut not made: " + error.text);
                self->prompt_ = ToviShortcutPrompt{Uuid::random(), "無法完成桌面捷徑設定。" + ToviShortcut::describe(error),
                                                   std::nullopt};
            }
            emit self->changed();
        });
    });
}

// The rename field starts from the nickname if one is set, otherwise from the Mac's own name. A
// Mac that is not saved gives an empty draft.
QString WindowSession::nameDraft(const QString& macID) const {
    const auto saved = commands_.savedMac(macID.toStdString());
    if (!saved) return {};
    return QString::fromStdString(saved->nickname.value_or(saved->name));
}

void WindowSession::renameMac(const QString& macID, const QString& name) {
    commands_.renameMac(macID.toStdString(), name.toStdString());
}

} // namespace tovi
