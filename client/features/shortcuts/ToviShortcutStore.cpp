/*
 * Keeps the user's shortcuts in memory as custom_, read from the settings once in the constructor
 * and written back whole after each change. The add and remove methods change custom_, then save,
 * then signal, so listeners find both the new list and the outcome of the write. When a damaged
 * stored value could not be copied aside, readOnly_ stops every later write while the list in
 * memory still works. The built-in and function key tables are fixed and are not stored.
 */
#include "ToviShortcutStore.h"

#include <cstdio>

#include "connect/StoredList.h"
#include "connect/store/StoredValue.h"

namespace tovi {
namespace {

const KeyModifiers none{};
const KeyModifiers command = KeyModifiers::command;
const KeyModifiers control = KeyModifiers::control;

// The id is random, so code must not store it or expect it to match after a restart.
ToviQuickShortcut builtIn(std::string title, std::uint16_t usage, KeyModifiers modifiers) {
    return {Uuid::random(), std::move(title), usage, modifiers, true};
}

// The flat form the views read. The modifiers travel as the same 64-bit type addShortcut takes, so
// a view can hand them back unchanged.
QVariantMap entry(const ToviQuickShortcut& shortcut) {
    return {{"id", QString::fromStdString(shortcut.id.string())},
            {"title", QString::fromStdString(shortcut.title)},
            {"usage", int(shortcut.usage)},
            {"modifiers", qulonglong(shortcut.modifiers.rawValue)},
            {"isBuiltIn", shortcut.isBuiltIn}};
}

QVariantList entries(const std::vector<ToviQuickShortcut>& list) {
    QVariantList out;
    for (const auto& shortcut : list) out.push_back(entry(shortcut));
    return out;
}

// Trims white space and line breaks, Unicode ones included, at both ends.
std::string trimmed(const std::string& title) { return QString::fromStdString(title).trimmed().toStdString(); }

// A function-local static exists from its first use, so prepareShared can run at any point of
// start-up.
QString& sharedFile() {
    static QString file;
    return file;
}

} // namespace

ToviShortcutStore::ToviShortcutStore(const QString& settingsFile, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)) {
    load();
}

ToviShortcutStore::~ToviShortcutStore() = default;

ToviShortcutStore& ToviShortcutStore::shared() {
    // Created once and not deleted, so views that are torn down late can still reach it.
    static auto* store = new ToviShortcutStore(
        sharedFile().isEmpty() ? QSettings(QSettings::IniFormat, QSettings::UserScope, "velnor", "tovi").fileName() : sharedFile());
    return *store;
}

// Has to come before the first shared(), which reads the path once; a later call does not move a
// store that already exists.
void ToviShortcutStore::prepareShared(const QString& settingsFile) { sharedFile() = settingsFile; }

const std::vector<ToviQuickShortcut>& ToviShortcutStore::builtInShortcuts() {
    // The numbers are key positions on the HID page, not characters: ⌘A uses 4, while the digit
    // key in ⌘⇧4 is 33.
    static const std::vector<ToviQuickShortcut> table{
        builtIn("Esc", 41, none),
        builtIn("Tab", 43, none),
        builtIn("⌘Tab", 43, command),
        builtIn("⌘Space", 44, command),
        builtIn("⌃↑", 82, control),
        builtIn("⌃←", 80, control),
        builtIn("⌃→", 79, control),
        builtIn("⌘C", 6, command),
        builtIn("⌘V", 25, command),
        builtIn("⌘Z", 29, command),
        builtIn("⌘⇧Z", 29, command | KeyModifiers::shift),
        builtIn("⌘W", 26, command),
        builtIn("⌘Q", 20, command),
        builtIn("⌘A", 4, command),
        builtIn("⌘⇧4", 33, command | KeyModifiers::shift),
        builtIn("⌫", 42, none),
        builtIn("Del", 76, none),
    };
    return table;
}

const std::vector<ToviQuickShortcut>& ToviShortcutStore::functionKeys() {
    static const std::vector<ToviQuickShortcut> table = [] {
        std::vector<ToviQuickShortcut> keys;
        // F1 is usage 58 and F12 is 69, in one unbroken run.
        for (int n = 1; n <= 12; ++n) keys.push_back(builtIn("F" + std::to_string(n), std::uint16_t(57 + n), none));
        return keys;
    }();
    return table;
}

void ToviShortcutStore::load() {
    const QVariant value = settings_->value(QString::fromLatin1(storeKey));
    // No stored value is the normal first start: an empty list, with nothing to set aside.
    if (!value.isValid()) return;
    bool whole = true;
    const auto text = StoredValue::text(value, whole);
    auto read = text ? StoredList::read<ToviQuickShortcut>(*text, [](const ToviQuickShortcut&) { return true; })
                     : StoredList::Read<ToviQuickShortcut>{};
    // Damage can show in two places, in the stored value as a whole or in single elements of its
    // list, and either one calls for a copy first.
    if (!whole || !read.whole) {
        const bool kept = StoredValue::keepAside(*settings_, QString::fromLatin1(storeKey), [this](const QString& name, const QVariant& copy) {
            settings_->setValue(name, copy);
            settings_->sync();
        });
        // The callback returns nothing, so a failed write of the copy shows only in the settings'
        // status.
        if (!kept || settings_->status() != QSettings::NoError) {
            // Nothing may replace what could not be kept: this store only reads.
            std::printf("shortcuts: the unreadable stored list could not be kept aside; it is left as it is\n");
            readOnly_ = true;
        }
    }
    // The elements that could be read are used even when others were damaged or the store has
    // become read-only.
    custom_ = std::move(read.items);
}

void ToviShortcutStore::save() {
    if (readOnly_) return;
    const auto text = StoredList::encode(custom_);
    // A list that cannot be encoded leaves the stored one as it was.
    if (!text) return;
    settings_->setValue(QString::fromLatin1(storeKey), QByteArray::fromStdString(*text));
    // Writes to the file now rather than at some later time, so that the status below speaks of
    // this change.
    settings_->sync();
    // Set anew by each write, so a later success clears an earlier failure.
    storeFailed_ = settings_->status() != QSettings::NoError;
    if (storeFailed_) std::printf("shortcuts: the settings file %s could not be written\n", qPrintable(settings_->fileName()));
}

void ToviShortcutStore::add(const std::string& title, std::uint16_t usage, KeyModifiers modifiers) {
    auto name = trimmed(title);
    if (name.empty()) return;
    custom_.push_back({Uuid::random(), std::move(name), usage, modifiers, false});
    save();
    emit customShortcutsChanged();
}

void ToviShortcutStore::remove(const Uuid& id) {
    std::erase_if(custom_, [&](const ToviQuickShortcut& shortcut) { return shortcut.id == id; });
    save();
    emit customShortcutsChanged();
}

void ToviShortcutStore::addShortcut(const QString& title, int usage, qulonglong modifiers) {
    // Checked before the narrowing below, which would turn 65540 into 4, a different but valid
    // key.
    if (usage < 0 || usage > 0xFFFF) return;
    add(title.toStdString(), std::uint16_t(usage), KeyModifiers{modifiers});
}

void ToviShortcutStore::removeShortcut(const QString& id) {
    // Text that is not an id does nothing: no write and no signal.
    if (const auto parsed = Uuid::parse(id.toStdString())) remove(*parsed);
}

// Builds a new list on each call, so a view holds a copy and has to read again after
// customShortcutsChanged.
QVariantList ToviShortcutStore::customList() const { return entries(custom_); }
QVariantList ToviShortcutStore::builtInList() { return entries(builtInShortcuts()); }
QVariantList ToviShortcutStore::functionKeyList() { return entries(functionKeys()); }

} // namespace tovi
