/*
 * Carries out a window's commands on saved Macs. Changes go to the store as functions from its
 * current list to a new one, or to nothing when there is no change to make, while lookups read the
 * store's list directly. Opening a URL changes nothing and only returns what the window should
 * show or do next.
 */
#include "connect/store/SavedMacCommands.h"

#include <algorithm>

#include "connect/store/OpenedURL.h"
#include "connect/SavedMacs.h"
#include "connect/store/ToviShortcut.h"
#include "tovi/session/SafeText.h"

namespace tovi {
namespace {

// The list with `change` made to the first record of `macID`; nothing when there is none.
template <typename Change>
std::optional<std::vector<SavedMac>> changingFirst(const std::vector<SavedMac>& list, const std::string& macID, Change change) {
    // The list passed in is const, so the change is made to a copy.
    auto out = list;
    const auto found = std::find_if(out.begin(), out.end(), [&](const SavedMac& m) { return m.macID == macID; });
    if (found == out.end()) return std::nullopt;
    change(*found);
    return out;
}

} // namespace

std::string SavedMacCommands::forgotText(const std::string& name) {
    // The Mac keeps listing this device, which here is a computer.
    return "Forgot " + name + ". It still lists this " + "computer" +
           " until you remove it in Velnor Tovi\u2019s Settings on the Mac.";
}

std::optional<SavedMac> SavedMacCommands::savedMac(const std::string& macID) const {
    const auto& list = store_.savedMacs();
    const auto found = std::find_if(list.begin(), list.end(), [&](const SavedMac& m) { return m.macID == macID; });
    if (found == list.end()) return std::nullopt;
    // Returns a copy, which stays valid when the store's list changes afterwards.
    return *found;
}

std::string SavedMacCommands::displayName(const std::string& macID) const {
    const auto names = SavedMacs::displayNames(store_.savedMacs());
    const auto found = names.find(macID);
    return found == names.end() ? std::string("Mac") : found->second;
}

void SavedMacCommands::renameMac(const std::string& macID, const std::string& name) {
    const std::string cleaned = SafeText::label(name, SafeText::labelLimit);
    store_.updateSavedMacs([&](const std::vector<SavedMac>& list) {
        return changingFirst(list, macID, [&](SavedMac& mac) {
            // A name that cleans to nothing is stored as an absent nickname, not as an empty one.
            mac.nickname = cleaned.empty() ? std::nullopt : std::optional<std::string>(cleaned);
        });
    });
}

void SavedMacCommands::moveMac(const std::string& macID, const std::optional<Uuid>& group) {
    const auto& groups = store_.deviceGroups();
    // An unknown group leaves the Mac where it is; an absent `group` skips this check and takes
    // the Mac out of its group.
    if (group && std::none_of(groups.begin(), groups.end(), [&](const ToviMacGroup& g) { return g.id == *group; })) return;
    store_.updateSavedMacs([&](const std::vector<SavedMac>& list) {
        return changingFirst(list, macID, [&](SavedMac& mac) { mac.groupID = group; });
    });
}

void SavedMacCommands::forget(const std::string& macID) {
    // The name is settled before the record goes, since displayName would afterwards answer just
    // "Mac". The saved name comes first, then the discovered one, then this text.
    std::string name = "the Mac";
    if (savedMac(macID)) {
        name = displayName(macID);
    } else if (auto listed = session_.listedName(macID)) {
        name = std::move(*listed);
    }
    session_.forgetSession(macID);
    store_.updateSavedMacs([&](const std::vector<SavedMac>& list) -> std::optional<std::vector<SavedMac>> {
        std::vector<SavedMac> out;
        // Drops every record with this macID, whereas renaming and moving touch only the first.
        std::copy_if(list.begin(), list.end(), std::back_inserter(out), [&](const SavedMac& m) { return m.macID != macID; });
        // An equal size means that no record matched, so there is no new list to give.
        if (out.size() == list.size()) return std::nullopt;
        return out;
    });
    // Also for a Mac that was never saved: its pending re-dial and sightings went, and the person
    // sees that the forget was done.
    session_.setStatus(forgotText(name));
}

void SavedMacCommands::markNewKey(const std::string& macID) {
    store_.updateSavedMacs([&](const std::vector<SavedMac>& list) { return SavedMacs::markingNewKey(macID, list); });
}

SavedMacCommands::Opened SavedMacCommands::open(const QUrl& url) const {
    switch (OpenedURL::kind(url)) {
    case OpenedURL::Kind::other: return Ignored{};
    case OpenedURL::Kind::link: {
        // The fully encoded form keeps percent escapes, so the parser sees "%20" and not a space.
        auto parsed = PairLink::parse(url.toString(QUrl::FullyEncoded).toStdString());
        if (auto* link = std::get_if<PairLink>(&parsed)) return std::move(*link);
        return std::get<PairLink::Failure>(parsed);
    }
    case OpenedURL::Kind::shortcutFile: break;
    }
    const auto read = ToviShortcut::read(url.toLocalFile().toStdString());
    const auto* macID = std::get_if<std::string>(&read);
    if (macID == nullptr) return ToviShortcutPrompt{Uuid::random(), unreadableShortcut, std::nullopt};
    const auto mac = savedMac(*macID);
    // These prompts carry no macID, so they offer no connection. This test comes before the one
    // for a running session, so an unusable shortcut is reported as such even during one.
    if (!mac || mac->revoked == true || mac->newKey == true) {
        return ToviShortcutPrompt{Uuid::random(), unusableShortcut, std::nullopt};
    }
    if (session_.connected()) return ToviShortcutPrompt{Uuid::random(), shortcutDuringSession, std::nullopt};
    // The one prompt with a macID; its message is just the Mac's shown name.
    return ToviShortcutPrompt{Uuid::random(), displayName(*macID), *macID};
}

} // namespace tovi
