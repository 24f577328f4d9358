#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QLocale>
#include <QString>
#include <vector>

#include "platform/Clock.h"
#include "shared/DateText.h"

namespace grubble {

class ArchiveViewModel;

// The trash as the panel lists it: every deleted tab and image, the most recently deleted
// first, each of which can be put back; and emptying it for good. Read afresh when the panel
// shows it. Main thread only.
class TrashListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the archive panel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // "Delete N items forever?"
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY countChanged)
public:
    // What an entry is (its "kind"); the views name them (TrashListModel.ImageItem).
    enum ItemKind { TabItem, ImageItem };
    Q_ENUM(ItemKind)

    enum Role { KindRole = Qt::UserRole + 1, KeyRole, TitleRole, TimeTextRole };

    TrashListModel(ArchiveViewModel& archive, Clock& clock, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows_.size()); }
    QString confirmText() const;

    // Reads the trash again.
    Q_INVOKABLE void refresh();
    // Puts the row's item back into the list.
    Q_INVOKABLE void putBack(int row);
    // Deletes everything in the trash for good.
    Q_INVOKABLE void emptyTrash();

    // The locale of the "ago" texts; the user's unless a test sets another.
    QLocale locale;

signals:
    void countChanged();

private:
    struct Row {
        bool image = false;
        int64_t id = 0;
        QString title;
        Moment deletedAt{};
    };

    ArchiveViewModel& archive_;
    Clock& clock_;
    std::vector<Row> rows_;
};

}  // namespace grubble
