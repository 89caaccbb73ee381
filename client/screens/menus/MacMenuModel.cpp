/*
 * Carries the menu state of a weakly held fetcher to the views as variant maps, and turns those
 * maps back into rows when a menu is opened or an item pressed. State changes and the hub's signal
 * both end in `refresh`, which compares the top-level part and bar ownership, updates the two row
 * models and emits `topChanged`; a timer holds back changes that come too close together. Opening
 * goes another way: `open` returns a fill, which the fetcher's answer or a message completes.
 */
#include "screens/menus/MacMenuModel.h"

#include "screens/menus/MacMenuElements.h"
#include "screens/menus/MacMenuHub.h"
#include "session/MenuFetcher.h"
#include "tovi/session/MacMenuRules.h"

namespace tovi {

using Row = MacMenuState::Row;
using Element = MacMenuElements::Element;

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
QVariant text(const std::optional<std::string>& value) { return value ? QVariant(text(*value)) : QVariant(); }

const char* kindName(Element::Kind kind) {
    switch (kind) {
    case Element::Kind::menu: return "menu";
    case Element::Kind::action: return "action";
    case Element::Kind::note: return "note";
    case Element::Kind::disabled: return "disabled";
    case Element::Kind::separator: break;
    }
    return "separator";
}
const char* markName(Row::Mark mark) {
    switch (mark) {
    case Row::Mark::on: return "on";
    case Row::Mark::mixed: return "mixed";
    case Row::Mark::off: break;
    }
    return "off";
}
const char* rowKindName(Row::Kind kind) {
    switch (kind) {
    case Row::Kind::submenu: return "submenu";
    case Row::Kind::note: return "note";
    case Row::Kind::item: break;
    }
    return "item";
}

QVariantMap rowMap(const Row& row) {
    // `rowFrom` reads these same keys and names back, so a change here needs its counterpart
    // there. An absent id, key or version becomes an invalid variant, which reads back as absent.
    return {{"kind", rowKindName(row.kind)}, {"id", text(row.id)},          {"title", text(row.title)},
            {"key", text(row.key)},          {"enabled", row.enabled},     {"mark", markName(row.mark)},
            {"version", row.version ? QVariant(qlonglong(*row.version)) : QVariant()}};
}

std::optional<std::string> optionalText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString().toStdString();
}
std::optional<std::int64_t> optionalNumber(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toLongLong();
}

Row rowFrom(const QVariantMap& map) {
    Row row;
    const auto kind = map.value("kind").toString();
    // An unknown or missing kind reads as an item, and an unknown mark below reads as off.
    row.kind = kind == "submenu" ? Row::Kind::submenu : kind == "note" ? Row::Kind::note : Row::Kind::item;
    row.id = optionalText(map.value("id"));
    row.title = map.value("title").toString().toStdString();
    row.key = optionalText(map.value("key"));
    row.enabled = map.value("enabled").toBool();
    const auto mark = map.value("mark").toString();
    row.mark = mark == "on" ? Row::Mark::on : mark == "mixed" ? Row::Mark::mixed : Row::Mark::off;
    row.version = optionalNumber(map.value("version"));
    return row;
}

// What the views read: `title` as shown (plain text), `text` for a control that reads mnemonics.
QVariantMap elementMap(const Element& element) {
    return {{"kind", kindName(element.kind)},
            {"title", text(element.title)},
            {"text", text(MacMenuElements::mnemonicSafe(element.title))},
            {"subtitle", text(element.subtitle)},
            {"identifier", text(element.identifier)},
            {"enabled", element.kind == Element::Kind::menu || (element.kind == Element::Kind::action && element.row.enabled)},
            {"mark", markName(element.row.mark)},
            {"row", rowMap(element.row)},
            {"topLevel", element.topLevelVersion.has_value()},
            {"topLevelVersion",
             element.topLevelVersion ? QVariant(qlonglong(*element.topLevelVersion)) : QVariant()}};
}

// The top-level rows by id, without the menu-bar version: a menu that only outlived a version is
// left as it is (an opening reads the current version).
std::vector<MacMenuTopRows::Row> topRowsOf(const std::vector<Element>& elements) {
    std::vector<MacMenuTopRows::Row> out;
    for (const auto& element : elements) {
        auto map = elementMap(element);
        map.remove("topLevelVersion");
        auto row = map.value("row").toMap();
        row.remove("version");
        map.insert("row", row);
        // The kind is part of the key, so a menu that turns from "menu:12" into "disabled:12" is
        // removed and inserted again instead of changed in place. The note and separator have no
        // id and are keyed by kind alone, which stays unique because the top level holds at most
        // one of each.
        const auto id = text(element.row.id.value_or(""));
        out.push_back({QString(kindName(element.kind)) + ":" + id, std::move(map)});
    }
    return out;
}

QVariantList listOf(const std::vector<Element>& elements) {
    QVariantList out;
    for (const auto& element : elements) out.push_back(elementMap(element));
    return out;
}

} // namespace

void MacMenuFill::finish(const MacMenuState::Content& content) {
    // Both properties notify through `changed`, so the elements and `ready` are set before it is
    // emitted.
    elements_ = listOf(MacMenuElements::content(content));
    ready_ = true;
    emit changed();
}

MacMenuModel::MacMenuModel(std::weak_ptr<MenuFetcher> fetcher, QObject* parent)
    : QObject(parent), fetcher_(std::move(fetcher)) {
    later_.setSingleShot(true);
    connect(&later_, &QTimer::timeout, this, [this] { refresh(false); });
    connect(&MacMenuHub::shared(), &MacMenuHub::rebuilt, this, [this] { refresh(false); });
    // A refused or stale choice is told to the person; the views speak it.
    if (auto menus = fetcher_.lock()) {
        // The callback is kept by the fetcher, which may outlive this model; the guarded pointer
        // then makes a late line do nothing.
        menus->announce = [self = QPointer<MacMenuModel>(this)](const std::string& line) {
            if (self) emit self->refused(QString::fromStdString(line));
        };
    }
    refresh(true);
}

MacMenuState MacMenuModel::state() const {
    // Locking keeps the fetcher alive while its state is copied. Once it is gone an empty state
    // stands in, so callers need no test of their own.
    auto fetcher = fetcher_.lock();
    return fetcher ? fetcher->menus() : MacMenuState{};
}

bool MacMenuModel::hasContent() const {
    const auto menus = state();
    return !menus.menus.empty() || menus.note.has_value();
}

QString MacMenuModel::accessibleName() const { return text(state().app.value_or("Mac") + " menus"); }

QVariantList MacMenuModel::popupMenus() const { return listOf(MacMenuElements::topMenus(state(), false)); }

QVariantList MacMenuModel::barMenus() const {
    // Uses the ownership stored by the last `refresh` instead of asking the hub, so this list
    // agrees with the bar rows built there.
    if (!inBar_) return {};
    return listOf(MacMenuElements::topMenus(state(), true));
}

void MacMenuModel::menusChanged() {
    // The session's end is shown at once: its menus go with it.
    if (!state().version) return refresh(false);
    // The running timer isn't restarted, so a steady stream of changes can't put the rebuild off
    // forever.
    if (later_.isActive()) return; // the rebuild to come reads the newest menus
    // A change 30 ms after the last rebuild waits the remaining 70 ms. Before any rebuild the
    // clock is invalid and the change goes straight through.
    if (sinceRebuild_.isValid() && sinceRebuild_.elapsed() < rebuildInterval) {
        later_.start(int(rebuildInterval - sinceRebuild_.elapsed()));
        return;
    }
    refresh(false);
}

void MacMenuModel::refresh(bool force) {
    const auto top = state().top();
    const bool inBar = MacMenuHub::shared().focus() == this;
    // The hub's signal reaches every model, so this stops those whose top level and place in the
    // bar are the same. The clock restarts only when something is really rebuilt.
    if (!force && built_ == top && inBar == inBar_) return;
    later_.stop();
    // Stored before the rows change and `topChanged` goes out, because views that respond read
    // `barMenus`, which depends on `inBar_`.
    built_ = top;
    inBar_ = inBar;
    const auto menus = state();
    popupRows_.update(topRowsOf(MacMenuElements::topMenus(menus, false)));
    // Losing the bar passes an empty list, which removes every bar row.
    barRows_.update(inBar ? topRowsOf(MacMenuElements::topMenus(menus, true)) : std::vector<MacMenuTopRows::Row>{});
    sinceRebuild_.start();
    emit topChanged();
}

QObject* MacMenuModel::open(const QVariantMap& element) {
    auto* fill = new MacMenuFill; // no parent: the opening menu's property owns it
    auto fetcher = fetcher_.lock();
    if (!fetcher) {
        fill->finish(MacMenuState::Content::saying(MacMenuState::notConnected));
        return fill;
    }
    const auto row = rowFrom(element.value("row").toMap());
    const bool topLevel = element.value("topLevel").toBool();
    // The menu may close and destroy its fill before the answer comes, in which case the answer is
    // dropped. The fetcher is captured weakly so that a pending callback doesn't keep it alive; an
    // answer after its end shows the not-connected message instead.
    auto complete = [fill = QPointer<MacMenuFill>(fill), weak = fetcher_](const MacMenuState::Content& content) {
        if (!fill) return;
        fill->finish(weak.lock() ? content : MacMenuState::Content::saying(MacMenuState::notConnected));
    };
    if (topLevel) {
        const auto& menus = fetcher->menus();
        if (!menus.version) {
            complete(MacMenuState::Content::saying(MacMenuState::notConnected));
            return fill;
        }
        // The shown element may be older than the state, so its id and title are looked up in the
        // current menus and the fetch uses the current version. With no match the fill says that
        // the menus changed, and the bar is rebuilt if this session has it.
        if (auto id = menus.barMenuID(row.id.value_or(""), row.title)) {
            fetcher->fetchMenu(*id, menus.version, row.title, complete);
        } else {
            complete(MacMenuState::Content::saying(MacMenuRules::menusChanged));
            MacMenuHub::shared().rebuildFor(this);
        }
        return fill;
    }
    // A nested row is fetched with the version it carried, not the current one, since it belongs
    // to the answer it came in.
    if (row.id) fetcher->fetchMenu(*row.id, row.version, row.title, complete);
    else complete(MacMenuState::Content::saying(MacMenuRules::menusChanged));
    return fill;
}

void MacMenuModel::press(const QVariantMap& element) {
    // Once the fetcher is gone a press does nothing and no refusal is signalled.
    if (auto fetcher = fetcher_.lock()) fetcher->press(rowFrom(element.value("row").toMap()));
}

int MacMenuModel::barPlace(const QStringList& menus) const {
    const auto elements = barMenus();
    if (elements.isEmpty()) return -1;
    const auto first = elements.front().toMap();
    if (first.value("kind").toString() != "menu") return -1;
    std::vector<std::string> names;
    for (const auto& name : menus) names.push_back(name.toStdString());
    // The first Mac menu's identifier stands for the whole group. Among file and view the answer
    // is 2, and when that identifier is already there it is -1, which keeps the group from going
    // in twice.
    const auto at = MacMenuBar::place(names, first.value("identifier").toString().toStdString());
    return at ? static_cast<int>(*at) : -1;
}

} // namespace tovi
