#include "screens/menus/MacMenuTopRows.h"

#include <QSet>

namespace tovi {

void MacMenuTopRows::update(std::vector<Row> rows) {
    {
        QSet<QString> seen;
        std::erase_if(rows, [&](const Row& row) {
            if (seen.contains(row.key)) return true;
            seen.insert(row.key);
            return false;
        });
    }
    const int before = count();
    const std::size_t n = rows_.size(), m = rows.size();
    // The longest run of keys both lists hold in the same order stays; a menu bar has at most a
    // few dozen rows, so the full table is cheap.
    std::vector<std::vector<std::uint16_t>> common(n + 1, std::vector<std::uint16_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = rows_[i].key == rows[j].key ? common[i + 1][j + 1] + 1
                                                       : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<bool> keep(n, false), matched(m, false);
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (rows_[i].key == rows[j].key) {
            keep[i] = matched[j] = true;
            ++i, ++j;
        } else if (common[i + 1][j] >= common[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    // Removals from the end, a run at a time.
    for (std::size_t end = n; end > 0;) {
        if (keep[end - 1]) {
            --end;
            continue;
        }
        std::size_t begin = end - 1;
        while (begin > 0 && !keep[begin - 1]) --begin;
        beginRemoveRows({}, int(begin), int(end) - 1);
        rows_.erase(rows_.begin() + std::ptrdiff_t(begin), rows_.begin() + std::ptrdiff_t(end));
        endRemoveRows();
        end = begin;
    }
    // The kept rows are now in the new order: change those whose element changed, insert the rest.
    std::size_t at = 0;
    for (std::size_t j = 0; j < m;) {
        if (matched[j]) {
            if (!(rows_[at].element == rows[j].element)) {
                rows_[at].element = std::move(rows[j].element);
                ++written_;
                emit dataChanged(index(int(at)), index(int(at)), {elementRole});
            }
            ++at, ++j;
            continue;
        }
        std::size_t end = j;
        while (end < m && !matched[end]) ++end;
        beginInsertRows({}, int(at), int(at + end - j) - 1);
        for (std::size_t k = j; k < end; ++k) rows_.insert(rows_.begin() + std::ptrdiff_t(at++), std::move(rows[k]));
        written_ += end - j;
        endInsertRows();
        j = end;
    }
    if (count() != before) emit countChanged();
}

int MacMenuTopRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant MacMenuTopRows::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& row = rows_[std::size_t(index.row())];
    switch (role) {
    case keyRole: return row.key;
    case elementRole: return row.element;
    default: return {};
    }
}

QHash<int, QByteArray> MacMenuTopRows::roleNames() const { return {{keyRole, "key"}, {elementRole, "element"}}; }

} // namespace tovi
