#pragma once

// One session's Mac menus for the views: the top-level menus of the pop-up button and of the
// window's menu bar (there only while the hub names this session), a fill for each menu that
// opens (fetched fresh from the Mac on every opening), and presses of items. Holds the session's
// menu fetcher weakly: once it is gone every opening shows "Not connected.". Main thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "screens/menus/MacMenuTopRows.h"
#include "session/MacMenuState.h"

namespace tovi {

class MenuFetcher;

// The elements of one opened menu; `ready` once the Mac answered or a message stands in.
class MacMenuFill : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MacMenuModel.open")
    Q_PROPERTY(QVariantList elements READ elements NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
public:
    QVariantList elements() const { return elements_; }
    bool ready() const { return ready_; }
    void finish(const MacMenuState::Content& content);

signals:
    void changed();

private:
    QVariantList elements_;
    bool ready_ = false;
};

class MacMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's session")
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY topChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY topChanged)
    Q_PROPERTY(QVariantList popupMenus READ popupMenus NOTIFY topChanged)
    Q_PROPERTY(QVariantList barMenus READ barMenus NOTIFY topChanged)
    // The same menus as rows kept in place by id, for the views (a new menu-bar version changes
    // only the rows whose menu changed; the version itself is read when a menu opens).
    Q_PROPERTY(QObject* popupRows READ popupRows CONSTANT)
    Q_PROPERTY(QObject* barRows READ barRows CONSTANT)
public:
    explicit MacMenuModel(std::weak_ptr<MenuFetcher> fetcher, QObject* parent = nullptr);

    // At least one top-level menu or a note.
    bool hasContent() const;
    QString accessibleName() const;
    QVariantList popupMenus() const;
    QVariantList barMenus() const;
    MacMenuTopRows* popupRows() { return &popupRows_; }
    MacMenuTopRows* barRows() { return &barRows_; }

    // The session's menus changed: views rebuild when the top-level part did, at once after a
    // quiet while, else once `rebuildInterval` has passed since the last rebuild (the newest wins).
    void menusChanged();
    static constexpr int rebuildInterval = 100; // ms

    // A menu element is about to show: its fill, fetched now. Owned by the caller (QML).
    Q_INVOKABLE QObject* open(const QVariantMap& element);
    // An action element was chosen.
    Q_INVOKABLE void press(const QVariantMap& element);
    // Where the bar's Mac menus go among menus of these identifiers; -1: nowhere.
    Q_INVOKABLE int barPlace(const QStringList& menus) const;

signals:
    void topChanged();
    // A chosen item was not carried out: the Mac refused it, or its menus were stale. The line
    // is the one to speak ("Couldn’t choose Copy. …").
    void refused(const QString& line);

private:
    MacMenuState state() const;
    void refresh(bool force);

    std::weak_ptr<MenuFetcher> fetcher_;
    std::optional<MacMenuState::Top> built_;
    bool inBar_ = false;
    MacMenuTopRows popupRows_, barRows_;
    QTimer later_;
    QElapsedTimer sinceRebuild_;
};

} // namespace tovi
