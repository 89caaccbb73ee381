// The window session's device list under a filter, its groups and the name editor's saving.
#include "WindowSession.h"

#include "screens/connect/DeviceFilter.h"
#include "screens/connect/NameEditor.h"

namespace tovi {

// Each row carries the group's id as text and its name, in the order groups_ holds them;
// removeGroup() parses that same id text back.
QVariantList WindowSession::groupList() const {
    QVariantList out;
    for (const auto& group : groups_.groups())
        out.push_back(QVariantMap{{"id", QString::fromStdString(group.id.string())}, {"name", QString::fromStdString(group.name)}});
    return out;
}

bool WindowSession::hasSavedMacs() const { return !store_.savedMacs().empty(); }

// Rows are built once per filter text and then served from visibleCache_, so a change to the
// discovered or saved Macs shows only after the cached entry is gone.
QVariantList WindowSession::visibleMacs(const QString& filter) const {
    if (const auto cached = visibleCache_.find(filter); cached != visibleCache_.end()) return cached->second;
    auto rows = rowMaps(tovi::visibleMacs(DeviceFilter::parse(filter.toStdString()), discovery_->macs(), store_.savedMacs()));
    visibleCache_[filter] = rows;
    return rows;
}

QString WindowSession::filterTitle(const QString& filter) const {
    return QString::fromStdString(tovi::filterTitle(DeviceFilter::parse(filter.toStdString()), groups_.groups()));
}

// The map is empty when the filter selects no group found in the current list.
QVariantMap WindowSession::selectedGroup(const QString& filter) const {
    const auto group = tovi::selectedGroup(DeviceFilter::parse(filter.toStdString()), groups_.groups());
    if (!group) return {};
    return {{"id", QString::fromStdString(group->id.string())}, {"name", QString::fromStdString(group->name)}};
}

// Text that does not parse as a UUID is ignored and the groups stay as they are.
void WindowSession::removeGroup(const QString& id) {
    if (const auto group = Uuid::parse(id.toStdString())) groups_.removeGroup(*group);
}

bool WindowSession::nameAllowed(const QVariantMap& editor, const QString& draft) const {
    const auto parsed = NameEditor::fromMap(editor);
    return parsed && tovi::nameAllowed(*parsed, draft.toStdString(), groups_.groups());
}

// Returns the filter text of the group just saved. The result is empty after renaming a Mac, for
// an editor map that does not parse and when the group was not saved.
QString WindowSession::saveName(const QVariantMap& editor, const QString& draft) {
    const auto parsed = NameEditor::fromMap(editor);
    if (!parsed) return {};
    if (parsed->kind == NameEditor::Kind::mac) {
        commands_.renameMac(parsed->macID, draft.toStdString());
        return {};
    }
    const auto saved = groups_.saveGroup(draft.toStdString(), parsed->group);
    if (!saved) return {};
    // The move needs the id that saveGroup() returns, so it comes after the save and is skipped
    // when that yields nothing.
    if (parsed->move) commands_.moveMac(*parsed->move, saved->id);
    return QString::fromStdString(DeviceFilter::ofGroup(saved->id).text());
}

} // namespace tovi
