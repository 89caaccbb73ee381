/*
 * Translates the name editor between its map for the views and its typed form, and derives the
 * heading and the save rule from the latter. Absent optionals are written as empty strings and
 * read back as absent, so a group editor survives the round trip.
 */
#include "screens/connect/NameEditor.h"

#include "session/DeviceGroups.h"
#include "tovi/session/SafeText.h"

namespace tovi {

std::optional<NameEditor> NameEditor::fromMap(const QVariantMap& map) {
    // A missing key reads as an empty string, so an empty map matches neither kind and gives no
    // editor.
    const auto kind = map.value("kind").toString();
    if (kind == "mac") {
        const auto macID = map.value("macID").toString().toStdString();
        if (macID.empty()) return std::nullopt;
        return nickname(macID);
    }
    if (kind != "group") return std::nullopt;
    NameEditor editor;
    const auto group = map.value("group").toString().toStdString();
    if (!group.empty()) {
        editor.group = Uuid::parse(group);
        // A broken id must not pass as absent, since the editor would then create a new group
        // instead of renaming one.
        if (!editor.group) return std::nullopt;
    }
    const auto move = map.value("move").toString().toStdString();
    if (!move.empty()) editor.move = move;
    return editor;
}

QVariantMap NameEditor::toMap() const {
    if (kind == Kind::mac) return {{"kind", "mac"}, {"macID", QString::fromStdString(macID)}};
    return {{"kind", "group"},
            {"group", group ? QString::fromStdString(group->string()) : QString()},
            {"move", QString::fromStdString(move.value_or(""))}};
}

std::string editorTitle(const std::optional<NameEditor>& editor) {
    if (!editor) return {};
    if (editor->kind == NameEditor::Kind::mac) return "裝置暱稱";
    return editor->group ? "重新命名群組" : "新增群組";
}

bool nameAllowed(const NameEditor& editor, const std::string& draft, const std::vector<ToviMacGroup>& groups) {
    if (editor.kind == NameEditor::Kind::mac) return true;
    const auto cleaned = SafeText::label(draft, NameEditor::nameLimit);
    // The edited group's own id goes along so that keeping its present name does not count as a
    // clash.
    return !cleaned.empty() && !DeviceGroups::nameTaken(groups, cleaned, editor.group);
}

} // namespace tovi
