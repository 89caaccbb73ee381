#pragma once

// The saved-Mac commands of one window's session object, over the process's store: look up,
// rename, move into a group, forget, mark a new key, and what an opened link or shortcut file
// means. Every change is a rule applied to the store's current list, so two windows never undo
// each other's changes. Main thread only.

#include <QUrl>
#include <optional>
#include <string>
#include <variant>

#include "connect/SavedMac.h"
#include "connect/store/SavedMacStore.h"
#include "tovi/core/Uuid.h"
#include "tovi/pairing/PairLink.h"

namespace tovi {

// The message a window shows after a shortcut file was opened; a new one (new `id`) each time.
struct ToviShortcutPrompt {
    Uuid id = Uuid::random();
    std::string message;
    std::optional<std::string> macID; // present when it offers to connect to that Mac
};

class SavedMacCommands {
public:
    static constexpr char unreadableShortcut[] = "無法讀取這個裝置捷徑。";
    static constexpr char unusableShortcut[] = "這個捷徑的 Mac 尚未配對或已更換身分，請先重新配對。";
    static constexpr char shortcutDuringSession[] = "請先結束目前的連線，再開啟裝置捷徑。";

    // What the commands need of the window's session object.
    class Session {
    public:
        virtual ~Session() = default;
        virtual bool connected() const = 0;
        // The name of the first discovery row with that macID.
        virtual std::optional<std::string> listedName(const std::string& macID) const = 0;
        // Drops a pending reconnection to that Mac and its sightings.
        virtual void forgetSession(const std::string& macID) = 0;
        virtual void setStatus(const std::string& status) = 0;
    };

    // Nothing to do for the URL (another scheme, or a file of another kind).
    struct Ignored {};
    using Opened = std::variant<Ignored, ToviShortcutPrompt, PairLink, PairLink::Failure>;

    SavedMacCommands(SavedMacStore& store, Session& session) : store_(store), session_(session) {}

    std::optional<SavedMac> savedMac(const std::string& macID) const;
    // The shown name, or "Mac" for a Mac that is not saved.
    std::string displayName(const std::string& macID) const;
    // The cleaned name becomes the nickname; a name that cleans to nothing removes it.
    void renameMac(const std::string& macID, const std::string& name);
    // Into an existing group, or into none.
    void moveMac(const std::string& macID, const std::optional<Uuid>& group);
    void forget(const std::string& macID);
    void markNewKey(const std::string& macID);
    // A shortcut file gives a prompt, a link gives a pending link or the reason it is not one.
    // Never dials or pairs.
    Opened open(const QUrl& url) const;

    // The forget status line.
    static std::string forgotText(const std::string& name);

private:
    SavedMacStore& store_;
    Session& session_;
};

} // namespace tovi
