#pragma once

// The top-level rows of the Mac's menus (the pop-up button's or the menu bar's) as a list model
// keyed by the row's id: an update changes only the rows whose element changed, removes the rows
// whose key went and inserts the new ones, keeping the rows on both sides in place. A row that
// changes place is taken out and put in again. The views build items only for what the model
// holds while they show it. Main thread.

#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

namespace tovi {

class MacMenuTopRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MacMenuModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    struct Row {
        QString key;         // unique in one update; the first of equal keys is kept
        QVariantMap element; // what the view's item shows
        bool operator==(const Row&) const = default;
    };
    enum Role { keyRole = Qt::UserRole + 1, elementRole };

    using QAbstractListModel::QAbstractListModel;

    void update(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }
    // Rows written so far (inserted or changed): what updates cost the views.
    std::uint64_t rowsWritten() const { return written_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::vector<Row> rows_;
    std::uint64_t written_ = 0;
};

} // namespace tovi
