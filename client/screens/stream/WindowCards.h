#pragma once

// The window strip's cards as a list model, updated in place by window id: a card whose content
// changed is changed alone, windows that went are removed, new ones inserted, a moved one moved
// (so a card being dragged keeps its delegate). A change that would take many moves is made as
// one reset instead; the strip's list builds delegates only for the cards in view either way.
// Main thread.

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

namespace tovi {

class WindowCards : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the stream screen's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    struct Card {
        std::uint32_t id = 0;
        QString title, appName, initials, thumbnail, icon, accessibleName;
        bool isActive = false, menuOpen = false, lifted = false;
        bool operator==(const Card&) const = default;
    };
    enum Role { idRole = Qt::UserRole + 1, titleRole, appNameRole, initialsRole, isActiveRole, menuOpenRole,
                liftedRole, thumbnailRole, iconRole, accessibleNameRole };
    // More moves than this in one update: a reset.
    static constexpr std::size_t moveLimit = 32;

    using QAbstractListModel::QAbstractListModel;

    // The cards become `cards` (the first card of each id is kept).
    void update(std::vector<Card> cards);
    const std::vector<Card>& cards() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }
    // Cards written so far (changed or new), and resets: what updates cost.
    std::uint64_t cardsWritten() const { return written_; }
    std::uint64_t resets() const { return resets_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // One card as a map (for scripts and tests).
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();

private:
    std::vector<Card> rows_;
    std::uint64_t written_ = 0;
    std::uint64_t resets_ = 0;
};

} // namespace tovi
