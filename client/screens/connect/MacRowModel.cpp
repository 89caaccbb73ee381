#include "MacRowModel.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace tovi {

namespace {

QString idOf(const QVariant& row) { return row.toMap().value(QStringLiteral("id")).toString(); }

bool sameIDs(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (idOf(a.at(i)) != idOf(b.at(i))) return false;
    return true;
}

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
    if (sameIDs(rows, rows_)) {
        const QVariantList old = std::exchange(rows_, rows);
        for (int i = 0; i < shown_; ++i)
            if (old.at(i) != rows_.at(i)) emit dataChanged(index(i), index(i));
        return;
    }
    const bool totalChanges = rows.size() != rows_.size();
    beginResetModel();
    rows_ = rows;
    shown_ = int(std::min<qsizetype>(rows_.size(), firstBatch));
    endResetModel();
    if (totalChanges) emit totalChanged();
    if (shown_ < rows_.size() && !growing_) {
        growing_ = true;
        QTimer::singleShot(0, this, [this] { grow(); });
    }
}

void MacRowModel::grow() {
    growing_ = false;
    if (shown_ >= rows_.size()) return;
    const int next = int(std::min<qsizetype>(rows_.size(), shown_ + batch));
    beginInsertRows({}, shown_, next - 1);
    shown_ = next;
    endInsertRows();
    if (shown_ < rows_.size()) {
        growing_ = true;
        QTimer::singleShot(0, this, [this] { grow(); });
    }
}

int MacRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant MacRowModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::UserRole || !index.isValid() || index.row() >= shown_) return {};
    return rows_.at(index.row());
}

QHash<int, QByteArray> MacRowModel::roleNames() const { return {{Qt::UserRole, "mac"}}; }

} // namespace tovi
