#pragma once

// The shortcut bar's chords: the seventeen built-in ones, F1 to F12, and the user's own, kept in
// the program's settings under "VelnorTovi.customShortcuts.v1" (bytes: a JSON array of
// ToviQuickShortcut). One store per process, shared by every window's bar, so no window writes
// back a list that misses another window's change. Main thread only.
//
// The stored list is read element by element: an element that cannot be read costs only itself,
// and a stored value not read whole is first kept under "<key>.unreadable" (as the saved-Mac store
// does), so the next save never silently drops what it could not read.

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

#include "ToviQuickShortcut.h"

namespace tovi {

class ToviShortcutStore : public QObject {
    Q_OBJECT
    // Each entry {id, title, usage, modifiers, isBuiltIn} for the views.
    Q_PROPERTY(QVariantList customShortcuts READ customList NOTIFY customShortcutsChanged)
    Q_PROPERTY(QVariantList builtInShortcuts READ builtInList CONSTANT)
    Q_PROPERTY(QVariantList functionKeys READ functionKeyList CONSTANT)

public:
    static constexpr char storeKey[] = "VelnorTovi.customShortcuts.v1";

    // A store over one INI settings file, loaded at once.
    explicit ToviShortcutStore(const QString& settingsFile, QObject* parent = nullptr);
    ~ToviShortcutStore() override;

    // The program's store, made on first use over the settings file given to `prepareShared`
    // (the user's own when none was given); it lives until the program ends.
    static ToviShortcutStore& shared();
    static void prepareShared(const QString& settingsFile);

    const std::vector<ToviQuickShortcut>& customShortcuts() const { return custom_; }
    // Built once per process; their ids change from one launch to the next.
    static const std::vector<ToviQuickShortcut>& builtInShortcuts();
    static const std::vector<ToviQuickShortcut>& functionKeys();

    // Adds a shortcut with the title trimmed at both ends; nothing (and no write) for a title of
    // white space alone.
    void add(const std::string& title, std::uint16_t usage, KeyModifiers modifiers);
    // Removes every custom shortcut with that id; writes the list back even when none had it.
    void remove(const Uuid& id);

    Q_INVOKABLE void addShortcut(const QString& title, int usage, qulonglong modifiers);
    Q_INVOKABLE void removeShortcut(const QString& id);

    QVariantList customList() const;
    static QVariantList builtInList();
    static QVariantList functionKeyList();

    // The settings file could not be written the last time (the list holds in memory).
    bool storeFailed() const { return storeFailed_; }

signals:
    void customShortcutsChanged();

private:
    void load();
    void save();

    std::unique_ptr<QSettings> settings_;
    std::vector<ToviQuickShortcut> custom_;
    bool storeFailed_ = false;
    bool readOnly_ = false; // a damaged stored value could not be kept aside
};

} // namespace tovi
