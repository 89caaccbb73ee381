#pragma once

// What the connect screen's one name editor works on: a group (the edited group, absent for a new
// one, and a saved Mac to move into it after saving, may be absent) or one saved Mac's nickname.
// The edited text travels beside it. Its heading and which texts may be saved. Pure.

#include <optional>
#include <string>
#include <vector>

#include <QVariantMap>

#include "connect/ToviMacGroup.h"
#include "tovi/core/Uuid.h"

namespace tovi {

struct NameEditor {
    enum class Kind { group, mac };
    Kind kind = Kind::group;
    std::optional<Uuid> group;       // group: the group renamed; absent for a new group
    std::optional<std::string> move; // group: the Mac moved into the group once it is saved
    std::string macID;               // mac: whose nickname is edited

    static NameEditor newGroup(std::optional<std::string> move = std::nullopt) { return {Kind::group, {}, std::move(move), {}}; }
    static NameEditor renameGroup(const Uuid& id) { return {Kind::group, id, {}, {}}; }
    static NameEditor nickname(std::string macID) { return {Kind::mac, {}, {}, std::move(macID)}; }
    // The views' form: {"kind": "group"|"mac", "group": id or "", "move": macID or "", "macID": …};
    // nothing for an empty map (the editor is closed) or one that names no editor.
    static std::optional<NameEditor> fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    bool operator==(const NameEditor&) const = default;

    static constexpr std::size_t nameLimit = 64;
};

// "裝置暱稱", "新增群組" or "重新命名群組"; empty while the editor is closed.
std::string editorTitle(const std::optional<NameEditor>& editor);
// A nickname may always be saved (an empty one removes it); a group's name must clean to some text
// that no other group has, letter case aside.
bool nameAllowed(const NameEditor& editor, const std::string& draft, const std::vector<ToviMacGroup>& groups);

} // namespace tovi
