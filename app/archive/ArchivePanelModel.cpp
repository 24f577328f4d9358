/*
 * Flattens the archive's day sections into one list of rows and keeps it in step with small
 * inserts, removals and changes where it can. When the sections change, the thumbnail store is
 * filled first, then new rows are built and compared by key with those shown. User actions go the
 * other way: they look up a row and hand its records to the archive, whose signals bring any new
 * rows back. The row list and the list of section starts belong together, as the second records
 * where each section begins in the first.
 */
#include "archive/ArchivePanelModel.h"

#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QScopeGuard>
#include <QSet>
#include <QVariantMap>
#include <unordered_map>

#include "analytics/Analytics.h"
#include "archive/ArchiveText.h"
#include "archive/ArchiveViewModel.h"
#include "archive/ThumbnailImageProvider.h"

namespace grubble {

namespace {

namespace text = archive_text;

// The system clock may tick finer than a millisecond, and C++ narrows a time point only through an
// explicit cast.
Moment momentOf(std::chrono::system_clock::time_point time) {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(time);
}

// Empty when the tab has no icon address. The encoding turns "/" into "%2F" and "?" into "%3F", so
// the address stays in one piece behind the provider's name.
QString faviconSource(const TabRecord& tab) {
    if (!tab.faviconURL || tab.faviconURL->empty()) {
        return QString();
    }
    // The cache decides what may be fetched; the id only has to survive as one path segment.
    return QStringLiteral("image://favicon/") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(*tab.faviconURL)));
}

// applyRows matches rows by key, so this uses the id alone: tab 42 is "t-42" whatever its title,
// and a changed title updates the row instead of replacing it.
QString tabKey(const TabRecord& tab) {
    return QStringLiteral("t-%1").arg(tab.id.value_or(0));
}

}  // namespace

ArchivePanelModel::ArchivePanelModel(ArchiveViewModel& archive, Analytics& analytics, Clock& clock,
                                     QObject* parent)
    : QAbstractListModel(parent),
      archive_(archive),
      analytics_(analytics),
      clock_(clock),
      searchUsed_(clock),
      barTimer_(clock),
      thumbnails_(std::make_shared<ThumbnailStore>()) {
    connect(&archive_, &ArchiveViewModel::sectionsChanged, this,
            &ArchivePanelModel::sectionsReplaced);
    connect(&archive_, &ArchiveViewModel::actionReported, this, &ArchivePanelModel::showBar);
    connect(&archive_, &ArchiveViewModel::undone, this, &ArchivePanelModel::hideBar);
    connect(&archive_, &ArchiveViewModel::searchUpdated, this, &ArchivePanelModel::contentChanged);
    trash_ = std::make_unique<TrashListModel>(archive_, clock_);
    // The trash list is re-read on changes only while it is on screen; openTrash catches up on the
    // rest.
    connect(&archive_, &ArchiveViewModel::trashChanged, this, [this] {
        if (inTrash_) {
            trash_->refresh();
        }
    });
    // The archive may already hold sections by now, and no signal would come for those.
    sectionsReplaced();
}

ArchivePanelModel::~ArchivePanelModel() = default;

// The store is offered as a shared pointer, so a provider can hold it beyond this model's life.
// The new object has no owner yet: the caller must hand it on, as the controller does to its QML
// engine.
ThumbnailImageProvider* ArchivePanelModel::makeThumbnailProvider() {
    return new ThumbnailImageProvider(thumbnails_);
}

QString ArchivePanelModel::thumbnailSource(qint64 imageId, double cornerRadius) const {
    return ThumbnailImageProvider::source(imageId, cornerRadius);
}

// A flat list: only the invisible root has rows, and a row has no children.
int ArchivePanelModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

// Says no during a change of the rows, in line with fetchMore, so a view is not told of more rows
// and then refused them.
bool ArchivePanelModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !applying_ && archive_.canFetchMore();
}

void ArchivePanelModel::fetchMore(const QModelIndex& parent) {
    // Not from inside a change of the rows (a view or checker answering one of its signals):
    // the next page would change them under the change still running. They ask again.
    if (!parent.isValid() && !applying_) {
        archive_.fetchMore();  // its new sections come back through sectionsReplaced
    }
}

QHash<int, QByteArray> ArchivePanelModel::roleNames() const {
    return {
        {KindRole, "kind"},
        {KeyRole, "key"},
        {SectionRole, "section"},
        {TitleRole, "title"},
        {DomainRole, "domain"},
        {TimeTextRole, "timeText"},
        {FaviconSourceRole, "faviconSource"},
        {LetterRole, "letter"},
        {InSessionRole, "inSession"},
        {LastInSessionRole, "lastInSession"},
        {RestoreTextRole, "restoreText"},
        {ImagesRole, "images"},
    };
}

QVariant ArchivePanelModel::data(const QModelIndex& index, int role) const {
    const ArchiveRow* row = rowAt(index.row());
    if (!row || index.column() != 0) {
        return {};
    }
    // For a session header this is the newest member, which is why the roles about one tab also
    // check isTab; without that the header would show the member's title and icon.
    const TabRecord* tab = row->tabs.empty() ? nullptr : &row->tabs.front();
    const bool isTab = row->kind == ArchiveRow::Kind::tab;
    switch (role) {
        case KindRole:
            switch (row->kind) {
                case ArchiveRow::Kind::sessionHeader:
                    return SessionRow;
                case ArchiveRow::Kind::tab:
                    return TabRow;
                case ArchiveRow::Kind::images:
                    return ImagesRow;
                case ArchiveRow::Kind::trash:
                    return TrashRow;
            }
            return {};
        case KeyRole:
            return row->key;
        case SectionRole:
            return row->section;
        case TitleRole:
            if (row->kind == ArchiveRow::Kind::trash) {
                return trashLabel();
            }
            return isTab && tab ? text::displayTitle(*tab) : QString();
        case DomainRole:
            return isTab && tab ? QString::fromStdString(tab->domain) : QString();
        case TimeTextRole: {
            // Read from the clock on each call, so the text ages while the row itself stays equal
            // and applyRows sees no change. appeared() makes the view ask again.
            const Moment now = momentOf(clock_.wallNow());
            if (row->kind == ArchiveRow::Kind::sessionHeader) {
                return text::sessionLabel(int(row->tabs.size()), row->when, now, locale);
            }
            // An images row is built with a zero moment, so a relative time for it would count
            // from 1970.
            return row->kind == ArchiveRow::Kind::tab ? text::relativeTime(row->when, now, locale)
                                                      : QString();
        }
        case FaviconSourceRole:
            return isTab && tab ? faviconSource(*tab) : QString();
        case LetterRole:
            return isTab && tab ? text::placeholderLetter(*tab) : QString();
        case InSessionRole:
            return row->inSession;
        case LastInSessionRole:
            return row->lastInSession;
        case RestoreTextRole:
            return row->kind == ArchiveRow::Kind::sessionHeader
                       ? text::restoreText(int(row->tabs.size()))
                       : QString();
        case ImagesRole: {
            // Keeps the order of the row's images, so a position in this list is the `image` index
            // that imageAt and the image actions take.
            QVariantList images;
            for (const ImageRecord& image : row->images) {
                images.append(QVariantMap{
                    {QStringLiteral("name"), QString::fromStdString(image.originalFilename)},
                    // -1: none stored, and the view shows its placeholder.
                    {QStringLiteral("thumbnailId"),
                     image.thumbnailData && !image.thumbnailData->empty()
                         ? qint64(image.id.value_or(0))
                         : qint64(-1)},
                    {QStringLiteral("key"), QStringLiteral("i-%1").arg(image.id.value_or(0))},
                });
            }
            return images;
        }
        default:
            return {};
    }
}

void ArchivePanelModel::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    // Set before the archive is told: buildRows reads it to decide on the trash row, and must find
    // the new text if the sections change during the call.
    searchText_ = text;
    emit searchTextChanged();
    // The results come back when the archive has them; the field never waits.
    archive_.setSearchText(text);
    // One "search used" per appearance, once typing pauses on a non-empty text. Clearing the
    // field leaves a pending count alone.
    if (hasTrackedSearch_ || text.isEmpty()) {
        return;
    }
    searchUsed_.startOnce(kSearchUsedDelay, [this] {
        analytics_.track(QStringLiteral("archive_search_used"));
        // Set when the event is recorded, not when the wait starts, so further typing before the
        // pause can start the wait again. appeared() clears it for the next opening.
        hasTrackedSearch_ = true;
    });
}

QString ArchivePanelModel::countLine() const {
    // Until the archive has a count for the search (it is negative before), the line goes on
    // showing the total.
    if (archive_.isSearching() && archive_.matchCount() >= 0) {
        const int64_t matches = archive_.matchCount();
        return tr("%n matches", nullptr, int(matches));
    }
    return text::countLine(totalCount());
}

int ArchivePanelModel::totalCount() const {
    return archive_.totalCount();
}

ArchivePanelModel::ContentState ArchivePanelModel::contentState() const {
    // Checked first, so a search in an archive that holds nothing shows Empty and not NoMatch.
    if (archive_.totalCount() == 0) {
        return Empty;
    }
    // While a search is still on its way the rows of the last one stay.
    if (archive_.isSearching() && archive_.searchSettled() && rows_.empty()) {
        return NoMatch;
    }
    return List;
}

// Empty when the trash is, otherwise with the count, as in "Recently Deleted (3)".
QString ArchivePanelModel::trashLabel() const {
    const int64_t count = archive_.trashCount();
    return count > 0 ? tr("Recently Deleted (%1)").arg(count) : QString();
}

void ArchivePanelModel::appeared() {
    // Each opening starts on the list, even when the panel was last closed in the trash.
    setInTrash(false);
    archive_.loadFirstPage();
    hasTrackedSearch_ = false;
    // "5 min. ago" is made as a row is drawn: rows kept from the last opening say it anew.
    if (!rows_.empty()) {
        // Names only the time role, so the view need not read titles and icons again. An empty
        // list is skipped because it has no first or last index to name.
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {TimeTextRole});
    }
}

// The bar is not hidden here: the archive's undone signal does that through hideBar.
void ArchivePanelModel::undo() {
    archive_.undo();
}

void ArchivePanelModel::openTrash() {
    // Before the switch, so the view does not open on the list as it was at the last visit.
    trash_->refresh();
    setInTrash(true);
}

void ArchivePanelModel::closeTrash() {
    setInTrash(false);
}

void ArchivePanelModel::setInTrash(bool inTrash) {
    if (inTrash_ == inTrash) {
        return;
    }
    inTrash_ = inTrash;
    emit viewChanged();
}

void ArchivePanelModel::showBar(const QString& text, bool undoable) {
    barText_ = text;
    barUndoable_ = undoable;
    // Each action gets its own full time on screen.
    barTimer_.startOnce(kBarSeconds, [this] { emit barChanged(); });
    // Sent after the text, the undo flag and the timer are all set, so a listener that reads them
    // at once gets the new action's values.
    emit barChanged();
}

void ArchivePanelModel::hideBar() {
    // The text stays as it was. Stopping the timer also keeps its callback from sending a second,
    // late barChanged.
    barTimer_.stop();
    emit barChanged();
}

// Makes the rows for the sections from `fromSection` on. `starts` gets one entry per section: the
// index of its first row in the returned vector, not in the model. A section with a single tab and
// a run of three makes 1 + (1 + 3) = 5 rows, so with one more section after it `starts` is 0, 5.
std::vector<ArchiveRow> ArchivePanelModel::buildRows(int fromSection,
                                                     std::vector<int>* starts) const {
    // One moment for the whole build, so two sections cannot be labelled on different sides of
    // midnight.
    const Moment now = momentOf(clock_.wallNow());
    const QTimeZone zone = archive_.timeZone();
    const std::vector<DaySection>& sections = archive_.sections();
    std::vector<ArchiveRow> rows;
    starts->clear();
    for (size_t s = size_t(fromSection); s < sections.size(); ++s) {
        const DaySection& section = sections[s];
        starts->push_back(int(rows.size()));
        const QString day = text::dayLabel(section.day, now, zone, locale);
        std::unordered_map<int64_t, int> runsOfSession;  // other tabs may split a session
        for (const DayItem& item : section.items) {
            if (const TabRecord* tab = item.singleTab()) {
                rows.push_back({ArchiveRow::Kind::tab,
                                tabKey(*tab),
                                day,
                                {*tab},
                                false,
                                false,
                                {},
                                tab->savedAt});
            } else if (const SessionRun* run = item.session()) {
                // By session and day, not by the newest tab: a tab joining the session keeps
                // the block, so the view gets one row inserted instead of a new block.
                QString runKey = QStringLiteral("s-%1-%2")
                                     .arg(run->sessionId)
                                     .arg(QString::fromStdString(section.id));
                // A session's first block of the day keeps the plain key; later ones end in "-1",
                // "-2" and so on. The count starts at 0 because operator[] makes a missing entry
                // zero. Without the suffix two blocks would share a key, and applyRows would give
                // up on small changes.
                if (const int earlier = runsOfSession[run->sessionId]++; earlier > 0) {
                    runKey += QStringLiteral("-%1").arg(earlier);
                }
                // Grouped runs have at least two tabs; the fallback only keeps front() off an
                // empty list.
                const Moment newest = run->tabs.empty() ? now : run->tabs.front().savedAt;
                // The header carries the whole run: its label and restore text count these tabs,
                // and restore() hands them to the archive.
                rows.push_back({ArchiveRow::Kind::sessionHeader,
                                runKey,
                                day,
                                run->tabs,
                                false,
                                false,
                                {},
                                newest});
                for (size_t i = 0; i < run->tabs.size(); ++i) {
                    const TabRecord& member = run->tabs[i];
                    // The run's key is part of the member's, so a tab that joins or leaves a block
                    // counts as a different row from the one it was on its own.
                    rows.push_back({ArchiveRow::Kind::tab,
                                    runKey + QLatin1Char('/') + tabKey(member),
                                    day,
                                    {member},
                                    true,
                                    i + 1 == run->tabs.size(),
                                    {},
                                    member.savedAt});
                }
            } else if (const ImageCluster* cluster = item.imageCluster()) {
                // The cluster's id names only the day, so another image changes this row's content
                // and not its identity.
                rows.push_back({ArchiveRow::Kind::images,
                                QString::fromStdString(cluster->id),
                                day,
                                {},
                                false,
                                false,
                                cluster->images,
                                Moment{}});
            }
        }
    }
    // The way into the trash closes the list once it is all read, and is no match for any
    // search.
    if (searchText_.isEmpty() && !sections.empty() && archive_.trashCount() > 0 &&
        !archive_.canFetchMore()) {
        ArchiveRow trash;
        trash.kind = ArchiveRow::Kind::trash;
        trash.key = QStringLiteral("trash");
        trash.trashCount = archive_.trashCount();
        // Shares the last day's label, so the row falls into that section and does not open one of
        // its own.
        trash.section = rows.back().section;
        rows.push_back(std::move(trash));
    }
    return rows;
}

void ArchivePanelModel::sectionsReplaced() {
    // After a next page only the last day and older ones changed: the rows before them stay,
    // and so do the thumbnails held.
    const int kept = archive_.sectionsKept();
    const bool tailOnly = kept > 0 && kept <= int(sectionStarts_.size());
    const std::vector<DaySection>& sections = archive_.sections();
    // Thumbnails change only with a load, not with the search.
    QHash<qint64, QByteArray> thumbnails;
    // In a tail change the sections before `kept` are skipped, as the store already holds their
    // pictures.
    for (size_t s = tailOnly ? size_t(kept) : 0; s < sections.size(); ++s) {
        for (const DayItem& item : sections[s].items) {
            if (const ImageCluster* cluster = item.imageCluster()) {
                for (const ImageRecord& image : cluster->images) {
                    if (image.id && image.thumbnailData) {
                        // This QByteArray constructor copies the bytes, so the store does not
                        // depend on records that a later load replaces.
                        thumbnails.insert(
                            *image.id,
                            QByteArray(reinterpret_cast<const char*>(image.thumbnailData->data()),
                                       qsizetype(image.thumbnailData->size())));
                    }
                }
            }
        }
    }
    if (!tailOnly) {
        // Ahead of the rows, so a view that asks for a picture as soon as a row appears finds it.
        thumbnails_->replace(std::move(thumbnails));
        rebuild();
        return;
    }
    thumbnails_->add(thumbnails);
    std::vector<int> starts;
    std::vector<ArchiveRow> tail = buildRows(kept, &starts);
    const int offset = sectionStarts_[size_t(kept)];
    applyRows(std::move(tail), offset);
    sectionStarts_.resize(size_t(kept));
    for (const int start : starts) {
        // buildRows counted from the first row of the tail, so the tail's place in the model is
        // added: with an offset of 40, starts of 0 and 12 become 40 and 52.
        sectionStarts_.push_back(offset + start);
    }
    emit contentChanged();
}

// Compares the whole list, so unlike a tail change it may end in a model reset. contentChanged
// comes last, when rows and section starts agree again.
void ArchivePanelModel::rebuild() {
    std::vector<int> starts;
    applyRows(buildRows(0, &starts));
    sectionStarts_ = std::move(starts);
    emit contentChanged();
}

// Turns the rows from `offset` on into `next` by removals, then insertions, then change signals.
// From A B C D to A C X D, B is removed, X is inserted at 2, and A, C and D keep their delegates.
// This needs unique keys and kept rows in an unchanged relative order; otherwise the part is
// replaced as a whole.
void ArchivePanelModel::applyRows(std::vector<ArchiveRow> next, int offset) {
    applying_ = true;
    // Clears the flag on the early returns below as well as at the end.
    const auto done = qScopeGuard([this] { applying_ = false; });
    // Indexes below are within the part from `offset` on; the model's rows are offset + i.
    const int current = int(rows_.size()) - offset;
    const auto at = [&](int i) -> ArchiveRow& { return rows_[size_t(offset + i)]; };
    // A key that occurs twice in `next` overwrites its first entry and leaves this map smaller
    // than `next`, which the size check below notices.
    QHash<QString, int> nextIndex;
    for (int i = 0; i < int(next.size()); ++i) {
        nextIndex.insert(next[size_t(i)].key, i);
    }
    QSet<QString> currentKeys;
    std::vector<int> keptOrder;  // where each kept current row lands, in current order
    for (int i = 0; i < current; ++i) {
        currentKeys.insert(at(i).key);
        const auto found = nextIndex.constFind(at(i).key);
        if (found != nextIndex.constEnd()) {
            keptOrder.push_back(found.value());
        }
    }
    // For A B C becoming C A, the kept rows A and C land at 1 and 0: not ascending, so a row would
    // have to move, and moves are not worked out here. The two size checks rule out duplicate
    // keys, with which a key would not name a single row.
    const bool orderKept = std::is_sorted(keptOrder.begin(), keptOrder.end()) &&
                           currentKeys.size() == qsizetype(current) &&
                           nextIndex.size() == qsizetype(next.size());
    // A reset makes views drop what they hold for the whole list, so it is used only when there
    // are no rows above to keep.
    if (!orderKept && offset == 0) {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return;
    }
    if (!orderKept) {
        // The rows above stay whatever happened below them.
        if (current > 0) {
            // Skipped for an empty part, as Qt requires the last row of a removal or insertion not
            // to lie before the first.
            beginRemoveRows({}, offset, offset + current - 1);
            rows_.resize(size_t(offset));
            endRemoveRows();
        }
        if (!next.empty()) {
            beginInsertRows({}, offset, offset + int(next.size()) - 1);
            rows_.insert(rows_.end(), std::make_move_iterator(next.begin()),
                         std::make_move_iterator(next.end()));
            endInsertRows();
        }
        return;
    }
    // Rows that went, from the end so the indexes before them stay put.
    for (int i = current - 1; i >= 0;) {
        if (nextIndex.contains(at(i).key)) {
            --i;
            continue;
        }
        // Neighbours that go are taken in one removal: with 3, 4 and 5 gone, i is 5, first walks
        // down to 3, one signal covers 3 to 5, and the scan goes on at 2.
        int first = i;
        while (first > 0 && !nextIndex.contains(at(first - 1).key)) {
            --first;
        }
        beginRemoveRows({}, offset + first, offset + i);
        // The model's range includes its last row while erase stops before its end, hence the + 1.
        rows_.erase(rows_.begin() + offset + first, rows_.begin() + offset + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // Rows that came, in order: each lands at its final index. A kept row whose content
    // changed (a block that grew, a day that became "Yesterday") is told so, and only it.
    std::vector<int> changed;
    for (int i = 0; i < int(next.size());) {
        // The rows before i already equal `next`, and what is left of the old rows is all kept and
        // in order. So when next[i] has a known key, at(i) is that very row.
        if (currentKeys.contains(next[size_t(i)].key)) {
            // Compared before the assignment below, which empties next[i] into the row.
            if (!(at(i) == next[size_t(i)])) {
                changed.push_back(offset + i);
            }
            at(i) = std::move(next[size_t(i)]);
            ++i;
            continue;
        }
        // New neighbours are gathered into one insertion, so a next page of many rows costs the
        // view one signal and not one for each row.
        int last = i;
        while (last + 1 < int(next.size()) && !currentKeys.contains(next[size_t(last + 1)].key)) {
            ++last;
        }
        beginInsertRows({}, offset + i, offset + last);
        rows_.insert(rows_.begin() + offset + i, std::make_move_iterator(next.begin() + i),
                     std::make_move_iterator(next.begin() + last + 1));
        endInsertRows();
        i = last + 1;
    }
    // Indexes of kept rows are final only now; neighbours go in one signal.
    for (size_t k = 0; k < changed.size();) {
        // The indexes ascend because i only grows, so comparing with the one before is enough: 2,
        // 3, 7 gives one signal for 2 to 3 and one for 7.
        size_t end = k;
        while (end + 1 < changed.size() && changed[end + 1] == changed[end] + 1) {
            ++end;
        }
        emit dataChanged(index(changed[k]), index(changed[end]));
        k = end + 1;
    }
}

// Points into rows_, so it holds only until the rows next change. Null for an index outside the
// list, which covers a view acting on a row that has just gone.
const ArchiveRow* ArchivePanelModel::rowAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

// Needs no check of the kind: rows other than an images row hold no images, so an index into them
// gives null.
const ImageRecord* ArchivePanelModel::imageAt(int row, int image) const {
    const ArchiveRow* found = rowAt(row);
    if (!found || image < 0 || image >= int(found->images.size())) {
        return nullptr;
    }
    return &found->images[size_t(image)];
}

void ArchivePanelModel::activate(int row) {
    const ArchiveRow* found = rowAt(row);
    if (!found) {
        return;
    }
    switch (found->kind) {
        case ArchiveRow::Kind::tab:
            // The index is passed on rather than `found`, because each action looks the row up and
            // checks its kind itself.
            reopen(row);
            break;
        case ArchiveRow::Kind::sessionHeader:
            restore(row);
            break;
        case ArchiveRow::Kind::trash:
            openTrash();
            break;
        case ArchiveRow::Kind::images:
            // The row as a whole stands for its first image; the others are reached through
            // previewImage with their own index.
            previewImage(row, 0);
            break;
    }
}

void ArchivePanelModel::reopen(int row) {
    const ArchiveRow* found = rowAt(row);
    if (found && found->kind == ArchiveRow::Kind::tab) {
        const TabRecord tab = found->tabs.front();  // the rows are replaced by the reload
        archive_.reopen(tab);
    }
}

void ArchivePanelModel::deleteTab(int row) {
    const ArchiveRow* found = rowAt(row);
    if (found && found->kind == ArchiveRow::Kind::tab) {
        // A copy, as in reopen: a reload during the call would leave a reference into the row
        // dangling. deleteImage copies for the same reason.
        const TabRecord tab = found->tabs.front();
        archive_.deleteTab(tab);
    }
}

void ArchivePanelModel::restore(int row) {
    const ArchiveRow* found = rowAt(row);
    if (found && found->kind == ArchiveRow::Kind::sessionHeader) {
        const std::vector<TabRecord> tabs = found->tabs;  // only what the block shows
        archive_.restoreAll(tabs);
    }
}

void ArchivePanelModel::previewImage(int row, int image) {
    if (const ImageRecord* found = imageAt(row, image)) {
        archive_.previewImage(*found);
    }
}

void ArchivePanelModel::deleteImage(int row, int image) {
    if (const ImageRecord* found = imageAt(row, image)) {
        const ImageRecord copy = *found;
        archive_.deleteImage(copy);
    }
}

void ArchivePanelModel::dragImageOut(int row, int image) {
    const ImageRecord* found = imageAt(row, image);
    if (!found) {
        return;
    }
    // Recorded once the image is found, before it is known whether its stored file is still there.
    analytics_.track(QStringLiteral("image_dragged_out"));
    const QUrl file = archive_.storedFileUrl(*found);
    auto* mime = new QMimeData();
    // A missing copy drags nothing rather than a name that leads nowhere.
    if (file.isLocalFile() && QFileInfo(file.toLocalFile()).isFile()) {
        mime->setUrls({file});
    }
    // Stays null when there is no thumbnail or its bytes cannot be decoded; the drag then goes
    // without a picture.
    QImage preview;
    if (found->thumbnailData) {
        preview = QImage::fromData(found->thumbnailData->data(), int(found->thumbnailData->size()));
    }
    if (startDrag) {
        // When set, this takes the place of the real drag and gets the thumbnail unscaled. It must
        // also take over the mime data, since nothing here frees it on this path.
        startDrag(mime, preview);
        return;
    }
    QDrag* drag = new QDrag(this);
    // The drag takes ownership of the mime data.
    drag->setMimeData(mime);
    if (!preview.isNull()) {
        // Fitted into 64 by 64 with its proportions kept: 320 by 200 becomes 64 by 40.
        drag->setPixmap(QPixmap::fromImage(
            preview.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Offers a copy only, so a target is not invited to move the file out of the archive. The call
    // returns when the drag ends and events are handled meanwhile, so the rows may have changed by
    // then: `found` must not be read after it.
    drag->exec(Qt::CopyAction);
}

}  // namespace grubble
