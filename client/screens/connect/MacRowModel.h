#pragma once

// The rows one device list shows, from its window session's `visibleMacs(filter)`, kept in place by
// their id: a row whose content changes is changed where it stands, so its delegate (and a menu
// open on it) stays. Only the rows the view wants are built, a batch of delegates per turn of the
// event loop, so the first rows (the Macs found on this network come first) are drawn at once
// however many Macs are saved, and the window keeps answering and stays small. Main thread only.

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace tovi {

class MacRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // An object with `QVariantList visibleMacs(QString filter)` and a `changed()` signal.
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    // Every row of the list, also those whose delegates are still to be built.
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    // How many rows the view wants built (those in view and a screen below); more are built as it
    // asks for more, none beyond. Unbounded unless set.
    Q_PROPERTY(int wanted READ wanted WRITE setWanted NOTIFY wantedChanged)
public:
    static constexpr int firstBatch = 40;
    static constexpr int batch = 50;

    explicit MacRowModel(QObject* parent = nullptr);

    QObject* source() const { return source_; }
    void setSource(QObject* source);
    QString filter() const { return filter_; }
    void setFilter(const QString& filter);
    int total() const { return int(rows_.size()); }
    int wanted() const { return wanted_; }
    void setWanted(int wanted);

    // Takes a new list (ids in "id"): rows kept by id, others taken out and put in where they
    // stand; a list in another order is built again in batches.
    void setRows(const QVariantList& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void filterChanged();
    void totalChanged();
    void wantedChanged();

private slots:
    void refresh();

private:
    // Takes `next` by taking rows out and putting rows in; false when the rows both hold come in
    // another order (or an id is not unique), with nothing changed.
    bool moveInPlace(const QVariantList& next);
    void grow();
    // Rows to build in all: the wanted ones, at least the first batch, at most the list.
    int target() const;
    void scheduleGrowth();

    QPointer<QObject> source_;
    QMetaObject::Connection sourceChange_;
    QString filter_ = QStringLiteral("all");
    QVariantList rows_;
    int shown_ = 0;
    int wanted_ = std::numeric_limits<int>::max();
    bool growing_ = false;
};

} // namespace tovi
