/*
 * Presents the trash to QML as one flat list that mixes deleted tabs and images. refresh() takes
 * the contents from the archive, sorts them into rows_ and tells the view whether the list was
 * replaced or only its texts may differ. data() answers from rows_, except that the "ago" text is
 * worked out from the clock at the time of asking. putBack() takes its row out before it tells the
 * archive, while emptyTrash() tells the archive first and then reads the trash again.
 */
#include "archive/TrashListModel.h"

#include <algorithm>

#include "archive/ArchiveText.h"
#include "archive/ArchiveViewModel.h"

namespace grubble {

TrashListModel::TrashListModel(ArchiveViewModel& archive, Clock& clock, QObject* parent)
    : QAbstractListModel(parent), archive_(archive), clock_(clock) {}

int TrashListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QHash<int, QByteArray> TrashListModel::roleNames() const {
    return {{KindRole, "kind"}, {KeyRole, "key"}, {TitleRole, "title"}, {TimeTextRole, "timeText"}};
}

QVariant TrashListModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= int(rows_.size()) || index.column() != 0) {
        return {};
    }
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
        case KindRole:
            return row.image ? ImageItem : TabItem;
        case KeyRole:
            // Should a tab and an image share an id, the prefix keeps their keys apart: tab 7 is
            // "t-7", image 7 is "i-7".
            return (row.image ? QStringLiteral("i-%1") : QStringLiteral("t-%1")).arg(row.id);
        case TitleRole:
            return row.title;
        case TimeTextRole: {
            const Moment now = clock_.wallMoment();
            return archive_text::relativeTime(row.deletedAt, now, locale);
        }
        default:
            return {};
    }
}

QString TrashListModel::confirmText() const {
    return tr("Delete %n items forever?", nullptr, int(rows_.size()));
}

void TrashListModel::refresh() {
    DatabaseManager::TrashContents contents = archive_.trashContents();
    std::vector<Row> next;
    next.reserve(contents.tabs.size() + contents.images.size());
    for (const TabRecord& tab : contents.tabs) {
        next.push_back({false, tab.id.value_or(0), archive_text::displayTitle(tab),
                        tab.deletedAt.value_or(Moment{})});
    }
    for (const ImageRecord& image : contents.images) {
        next.push_back({true, image.id.value_or(0), QString::fromStdString(image.originalFilename),
                        image.deletedAt.value_or(Moment{})});
    }
    // Tabs and images together, the latest deletion first (an action's rows keep their order).
    std::stable_sort(next.begin(), next.end(),
                     [](const Row& a, const Row& b) { return a.deletedAt > b.deletedAt; });
    // Identity is kind and id only; a changed title or time goes to the view through dataChanged,
    // without a reset.
    const auto same = [](const Row& a, const Row& b) { return a.image == b.image && a.id == b.id; };
    if (std::equal(next.begin(), next.end(), rows_.begin(), rows_.end(), same)) {
        // Nothing came or went (the row just put back was already taken out): keep the view.
        rows_ = std::move(next);
        if (!rows_.empty()) {
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
        }
        return;
    }
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
    emit countChanged();
}

void TrashListModel::putBack(int row) {
    if (row < 0 || row >= int(rows_.size())) {
        return;
    }
    // A copy, not a reference: the erase below would leave a reference pointing at another row or
    // past the end, and the id is still needed after it.
    const Row item = rows_[size_t(row)];
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    emit countChanged();
    DatabaseManager::RowIds ids;
    (item.image ? ids.images : ids.tabs).push_back(item.id);
    archive_.putBack(ids);
}

void TrashListModel::emptyTrash() {
    archive_.emptyTrash();
    refresh();
}

}  // namespace grubble
