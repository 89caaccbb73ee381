#include "MacRowModel.h"

#include <QHash>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace tovi {

namespace {

QString idOf(const QVariant& row) { return row.toMap().value(QStringLiteral("id")).toString(); }

} // namespace

MacRowModel::MacRowModel(QObject* parent) : QAbstractListModel(parent) {}

void MacRowModel::setSource(QObject* source) {
    if (source == source_) return;
    if (sourceChange_) disconnect(sourceChange_);
    source_ = source;
    if (source_ && source_->metaObject()->indexOfSignal("changed()") >= 0)
        sourceChange_ = connect(source_, SIGNAL(changed()), this, SLOT(refresh()));
    emit sourceChanged();
    refresh();
}

void MacRowModel::setFilter(const QString& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    emit filterChanged();
    refresh();
}

void MacRowModel::refresh() {
    QVariantList rows;
    if (source_) QMetaObject::invokeMethod(source_, "visibleMacs", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, rows), Q_ARG(QString, filter_));
    setRows(rows);
}

void MacRowModel::setRows(const QVariantList& rows) {
    // The session hands out the same list until something in it changed.
    if (rows.isSharedWith(rows_)) return;
    const qsizetype before = rows_.size();
    if (!moveInPlace(rows)) {
        // Rows in another order: built again, a batch at a time.
        beginResetModel();
        rows_ = rows;
        shown_ = int(std::min<qsizetype>(rows_.size(), firstBatch));
        endResetModel();
    }
    if (rows_.size() != before) emit totalChanged();
    scheduleGrowth();
}

void MacRowModel::setWanted(int wanted) {
    if (wanted == wanted_) return;
    wanted_ = wanted;
    emit wantedChanged();
    scheduleGrowth();
}

int MacRowModel::target() const {
    return int(std::min<qsizetype>(rows_.size(), std::max(wanted_, firstBatch)));
}

void MacRowModel::scheduleGrowth() {
    if (shown_ >= target() || growing_) return;
    growing_ = true;
    QTimer::singleShot(0, this, [this] { grow(); });
}

bool MacRowModel::moveInPlace(const QVariantList& next) {
    // The rows both lists hold must keep their order; then the others are taken out and put in
    // where they stand, and every delegate of a kept row stays.
    QHash<QString, qsizetype> inNext;
    for (qsizetype i = 0; i < next.size(); ++i) inNext.insert(idOf(next.at(i)), i);
    QHash<QString, qsizetype> inOld;
    for (qsizetype i = 0; i < rows_.size(); ++i) inOld.insert(idOf(rows_.at(i)), i);
    if (inNext.size() != next.size() || inOld.size() != rows_.size()) return false; // ids must be unique
    qsizetype last = -1;
    for (const auto& row : next) {
        const auto old = inOld.find(idOf(row));
        if (old == inOld.end()) continue;
        if (*old < last) return false;
        last = *old;
    }
    // Out, from the end, a run at a time.
    for (qsizetype i = rows_.size() - 1; i >= 0;) {
        if (inNext.contains(idOf(rows_.at(i)))) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !inNext.contains(idOf(rows_.at(first - 1)))) --first;
        const qsizetype shownEnd = std::min<qsizetype>(i, shown_ - 1);
        if (first <= shownEnd) beginRemoveRows({}, int(first), int(shownEnd));
        rows_.remove(first, i - first + 1);
        if (first <= shownEnd) {
            shown_ -= int(shownEnd - first + 1);
            endRemoveRows();
        }
        i = first - 1;
    }
    // In, where the new list has them; rows already built take their new content in place.
    for (qsizetype i = 0; i < next.size(); ++i) {
        const bool present = i < rows_.size() && idOf(rows_.at(i)) == idOf(next.at(i));
        if (!present) {
            // Built at once inside the built rows, and while the first batch is not full; the
            // rest wait for their batch.
            const bool built = i < shown_ || shown_ < firstBatch;
            if (built) beginInsertRows({}, int(i), int(i));
            rows_.insert(i, next.at(i));
            if (built) {
                ++shown_;
                endInsertRows();
            }
        } else if (rows_.at(i) != next.at(i)) {
            rows_[i] = next.at(i);
            if (i < shown_) emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    rows_ = next; // the same rows, now sharing the session's list
    return true;
}

void MacRowModel::grow() {
    growing_ = false;
    if (shown_ >= target()) return;
    const int next = std::min(target(), shown_ + batch);
    beginInsertRows({}, shown_, next - 1);
    shown_ = next;
    endInsertRows();
    scheduleGrowth();
}

int MacRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant MacRowModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::UserRole || !index.isValid() || index.row() >= shown_) return {};
    return rows_.at(index.row());
}

QHash<int, QByteArray> MacRowModel::roleNames() const { return {{Qt::UserRole, "mac"}}; }

} // namespace tovi
