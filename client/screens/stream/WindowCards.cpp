/*
 * Turns the current rows into a new card list through the smallest signals the plan allows, so
 * that views can keep their delegates. An update drops duplicate ids, removes missing cards, plans
 * moves and inserts on a copy of the ids, and then either replays the plan on the rows or resets
 * the model. Contents are compared last, when row i and new card i have the same id. Each change
 * to the rows sits between its begin and end calls, as QAbstractItemModel requires.
 */
#include "screens/stream/WindowCards.h"

#include <algorithm>
#include <unordered_set>

namespace tovi {

void WindowCards::update(std::vector<Card> next) {
    const int countBefore = count();
    {
        std::unordered_set<std::uint32_t> seen;
        std::erase_if(next, [&seen](const Card& card) { return !seen.insert(card.id).second; });
    }
    std::unordered_set<std::uint32_t> wanted;
    wanted.reserve(next.size());
    for (const auto& card : next) wanted.insert(card.id);

    // Cards no longer listed go first, a run at a time.
    for (int end = count(); end > 0;) {
        if (wanted.count(rows_[std::size_t(end - 1)].id)) {
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && !wanted.count(rows_[std::size_t(begin - 1)].id)) --begin;
        // The last row is inclusive here but exclusive in the erase below. Working from the back
        // keeps the positions still to be visited valid.
        beginRemoveRows({}, begin, end - 1);
        rows_.erase(rows_.begin() + begin, rows_.begin() + end);
        endRemoveRows();
        end = begin;
    }

    // The steps that bring the rest into the new order, planned on the ids alone.
    struct Step {
        bool insert;
        std::size_t from, at, count;
    };
    // Rows 1, 3, 4 becoming 3, 1, 5, 4 give two steps: move row 1 to 0, then insert one card at 2.
    std::vector<Step> steps;
    std::vector<std::uint32_t> ids;
    ids.reserve(next.size());
    for (const auto& row : rows_) ids.push_back(row.id);
    const std::unordered_set<std::uint32_t> present(ids.begin(), ids.end());
    std::size_t moves = 0;
    // Everything before i already matches the new order. Planning stops at the 33rd move, and the
    // unfinished plan is then discarded for a reset.
    for (std::size_t i = 0; i < next.size() && moves <= moveLimit;) {
        if (i < ids.size() && ids[i] == next[i].id) {
            ++i;
            continue;
        }
        if (present.count(next[i].id)) {
            // The search can start at i because ids are unique and the settled ones lie before it.
            // The card is therefore found behind i, and moves only go towards the front; a first
            // card sent to the end costs one move for each card it passes.
            const auto from = std::size_t(std::find(ids.begin() + std::ptrdiff_t(i), ids.end(), next[i].id) - ids.begin());
            steps.push_back({false, from, i, 1});
            ids.erase(ids.begin() + std::ptrdiff_t(from));
            ids.insert(ids.begin() + std::ptrdiff_t(i), next[i].id);
            ++moves;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < next.size() && !present.count(next[end].id)) ++end;
        steps.push_back({true, 0, i, end - i});
        for (std::size_t k = i; k < end; ++k) ids.insert(ids.begin() + std::ptrdiff_t(k), next[k].id);
        i = end;
    }

    if (moves > moveLimit) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        written_ += rows_.size();
        ++resets_;
    } else {
        for (const auto& step : steps) {
            const int at = int(step.at);
            if (step.insert) {
                beginInsertRows({}, at, at + int(step.count) - 1);
                // A step's position is also the position in the new list, so the same offset
                // serves both. The cards are copied, because the content pass below still compares
                // against them.
                rows_.insert(rows_.begin() + at, next.begin() + at, next.begin() + at + std::ptrdiff_t(step.count));
                endInsertRows();
                written_ += step.count;
                continue;
            }
            const int from = int(step.from);
            // Qt counts the destination before the row is taken out. As the move goes towards the
            // front, that equals the final position.
            beginMoveRows({}, from, from, {}, at);
            auto moved = std::move(rows_[step.from]);
            rows_.erase(rows_.begin() + from);
            rows_.insert(rows_.begin() + at, std::move(moved));
            endMoveRows();
        }
        // Contents, a changed run at a time.
        for (std::size_t i = 0; i < rows_.size();) {
            if (rows_[i] == next[i]) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < rows_.size() && !(rows_[end] == next[end])) {
                rows_[end] = std::move(next[end]);
                ++end;
            }
            written_ += end - i;
            // No roles are named, so views treat all of them as changed for this run of rows.
            emit dataChanged(index(int(i)), index(int(end - 1)));
            i = end;
        }
    }
    if (count() != countBefore) emit countChanged();
}

int WindowCards::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant WindowCards::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const auto& card = rows_[std::size_t(index.row())];
    switch (role) {
    // Widened to a signed 64-bit value, which holds any 32-bit id without turning negative.
    case idRole: return qlonglong(card.id);
    case titleRole: return card.title;
    case appNameRole: return card.appName;
    case initialsRole: return card.initials;
    case isActiveRole: return card.isActive;
    case menuOpenRole: return card.menuOpen;
    case liftedRole: return card.lifted;
    case thumbnailRole: return card.thumbnail;
    case iconRole: return card.icon;
    case accessibleNameRole: return card.accessibleName;
    default: return {};
    }
}

QHash<int, QByteArray> WindowCards::roleNames() const {
    return {{idRole, "id"},         {titleRole, "title"},         {appNameRole, "appName"},
            {initialsRole, "initials"}, {isActiveRole, "isActive"}, {menuOpenRole, "menuOpen"},
            {liftedRole, "lifted"}, {thumbnailRole, "thumbnail"}, {iconRole, "icon"},
            {accessibleNameRole, "accessibleName"}};
}

QVariantMap WindowCards::get(int row) const {
    QVariantMap map;
    if (row < 0 || row >= count()) return map;
    const auto names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) map.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return map;
}

} // namespace tovi
