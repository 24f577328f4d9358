#include "archive/ArchiveViewModel.h"

#include <QPointer>

#include "analytics/Analytics.h"
#include "analytics/AnalyticsEvents.h"
#include "archive/ArchiveText.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"

namespace grubble {

namespace {

namespace events = analytics_events;

QString quoted(const QString& text) {
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

}  // namespace

ArchiveViewModel::ArchiveViewModel(DatabaseManager& store, Analytics& analytics, UrlOpener& opener,
                                   const Clock& clock, QObject* parent)
    : QObject(parent),
      store_(store),
      analytics_(analytics),
      opener_(opener),
      clock_(clock),
      index_(std::make_unique<SearchIndex>(store.pool())) {
    searchWorker_.setMaxThreadCount(1);
    indexWorker_.setMaxThreadCount(1);
    // A search shows what the index knows: once it took in more, the results are read again.
    // The count is the feed's business, not the index's: no whole count here.
    connect(this, &ArchiveViewModel::indexCaughtUp, this, [this](int rows) {
        if (rows > 0 && isSearching()) {
            readSpan();
        }
    });
}

ArchiveViewModel::~ArchiveViewModel() {
    // Quitting never waits for a long catch-up or a search: both stop at the next check.
    *indexCancelled_ = true;
    if (searchCancelled_) {
        *searchCancelled_ = true;
    }
    waitForWorkers();
}

void ArchiveViewModel::waitForWorkers() {
    searchWorker_.waitForDone();
    indexWorker_.waitForDone();
}

void ArchiveViewModel::observe(NotificationCenter& centre) {
    connect(&centre, &NotificationCenter::didFeedTab, this, &ArchiveViewModel::reload);
    connect(&centre, &NotificationCenter::didFeedBatch, this, &ArchiveViewModel::reload);
    connect(&centre, &NotificationCenter::didFeedImage, this, &ArchiveViewModel::reload);
    connect(&centre, &NotificationCenter::didFeedTab, this, &ArchiveViewModel::catchUpIndex);
    connect(&centre, &NotificationCenter::didFeedBatch, this, &ArchiveViewModel::catchUpIndex);
    // An import from the command line: read again, and make what came in searchable.
    connect(&centre, &NotificationCenter::archiveChanged, this, &ArchiveViewModel::reload);
    connect(&centre, &NotificationCenter::archiveChanged, this, &ArchiveViewModel::catchUpIndex);
}

void ArchiveViewModel::catchUpIndex() {
    QPointer<ArchiveViewModel> self(this);
    SearchIndex* index = index_.get();
    indexWorker_.start([self, index, cancelled = indexCancelled_] {
        const StoreResult<int> added = index->catchUp(cancelled.get());
        const int rows = added ? added.value() : 0;
        QMetaObject::invokeMethod(
            self.data(),
            [self, rows] {
                if (self) {
                    emit self->indexCaughtUp(rows);
                }
            },
            Qt::QueuedConnection);
    });
}

void ArchiveViewModel::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    if (text.isEmpty()) {
        // Back to the list; whatever still runs for an old text is of no use now.
        if (searchCancelled_) {
            *searchCancelled_ = true;
        }
        ++searchGeneration_;
        searchSettled_ = true;
        fetchingMatches_ = false;
        matchCount_ = -1;
        loadFirstPage();
        return;
    }
    searchSettled_ = false;
    matchCount_ = -1;
    runSearch(pageSize, false);
}

void ArchiveViewModel::runSearch(int limit, bool nextPage) {
    // A new text, or the same read again, stops what runs for the one before; a next page
    // runs alongside nothing but its own text.
    if (!nextPage) {
        if (searchCancelled_) {
            *searchCancelled_ = true;
        }
        searchCancelled_ = std::make_shared<std::atomic<bool>>(false);
        ++searchGeneration_;
    }
    fetchingMatches_ = nextPage;
    const uint64_t generation = searchGeneration_;
    const std::shared_ptr<std::atomic<bool>> cancelled = searchCancelled_;
    const std::string text = searchText_.toStdString();
    std::optional<TabCursor> after;
    if (nextPage && !tabs_.empty()) {
        after = TabCursor{tabs_.back().savedAt, tabs_.back().id.value_or(0)};
    }
    const bool count = !nextPage;
    QPointer<ArchiveViewModel> self(this);
    SearchIndex* index = index_.get();
    searchWorker_.start([=] {
        if (*cancelled) {
            return;
        }
        StoreResult<TabPage> page = index->search(text, after, limit, cancelled.get());
        if (*cancelled) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, nextPage, page = std::move(page)] {
                if (!self || generation != self->searchGeneration_) {
                    return;
                }
                std::vector<TabRecord> found = page ? page->tabs : std::vector<TabRecord>();
                if (nextPage) {
                    self->tabs_.insert(self->tabs_.end(), found.begin(), found.end());
                } else {
                    self->tabs_ = std::move(found);
                }
                self->tabsEnd_ = !page || !page->more;
                self->images_.clear();
                self->imagesEnd_ = true;
                self->fetchingMatches_ = false;
                self->searchSettled_ = true;
                self->regroup(nextPage);
                emit self->searchUpdated();
            },
            Qt::QueuedConnection);
        // The count comes after the first page: the matches show before they are counted.
        if (!count || *cancelled) {
            return;
        }
        const StoreResult<int64_t> matches = index->countMatches(text, cancelled.get());
        if (!matches || *cancelled) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, total = matches.value()] {
                if (self && generation == self->searchGeneration_) {
                    self->matchCount_ = total;
                    emit self->searchUpdated();
                }
            },
            Qt::QueuedConnection);
    });
}

namespace {

DatabaseManager::Cursor cursorOf(const TabRecord& tab) {
    return {tab.savedAt, tab.id.value_or(0)};
}
DatabaseManager::Cursor cursorOf(const ImageRecord& image) {
    return {image.createdAt, image.id.value_or(0)};
}

// Rows read again from the top down to where `read` had reached (all of them once the end was
// reached), or the first page when nothing was read yet. `end` says whether older rows remain.
template <typename Record, typename First, typename DownTo>
std::vector<Record> readAgain(const std::vector<Record>& read, bool* end, int pageSize, First first,
                              DownTo downTo) {
    if (read.empty() || *end) {
        // From the top: everything when the end was reached (new rows included), else a page.
        auto rows = first(*end && !read.empty() ? -1 : pageSize);
        if (!rows) {
            *end = true;
            return {};
        }
        if (!(*end && !read.empty())) {
            *end = int(rows->size()) < pageSize;
        }
        return std::move(rows).value();
    }
    auto rows = downTo(cursorOf(read.back()));
    return rows ? std::move(rows).value() : std::vector<Record>();
}

}  // namespace

void ArchiveViewModel::loadFirstPage() {
    countKnown_ = false;
    if (isSearching()) {
        runSearch(pageSize, false);
        return;
    }
    tabs_.clear();
    images_.clear();
    tabsEnd_ = imagesEnd_ = false;
    load();
}

void ArchiveViewModel::load() {
    countKnown_ = false;
    readSpan();
}

void ArchiveViewModel::readSpan() {
    StoreResult<int64_t> trashed = store_.trashCount();
    trashCount_ = trashed ? trashed.value() : 0;
    if (isSearching()) {
        // As far down the matches as the list had read.
        runSearch(std::max(pageSize, int(tabs_.size())), false);
        return;
    }
    tabs_ = readAgain(
        tabs_, &tabsEnd_, pageSize,
        [this](int limit) { return store_.tabsPage(std::nullopt, limit < 0 ? INT32_MAX : limit); },
        [this](DatabaseManager::Cursor last) { return store_.tabsDownTo(last); });
    images_ = readAgain(
        images_, &imagesEnd_, pageSize,
        [this](int limit) {
            return store_.imagesPage(std::nullopt, limit < 0 ? INT32_MAX : limit);
        },
        [this](DatabaseManager::Cursor last) { return store_.imagesDownTo(last); });
    // Counting the whole archive walks an index of every row (3 ms at 100,000, 20 at a
    // million): done on a load, while a feed counts only the rows stored since the last count
    // and the app's own actions count what they moved.
    if (countKnown_ && countAdded_) {
        const StoreResult<DatabaseManager::ListedCount> added = store_.countListedSince(countMark_);
        countKnown_ = added.ok();
        if (added) {
            listedCount_ += added->rows;
            countMark_ = added->mark;
        }
    }
    countAdded_ = false;
    if (!countKnown_) {
        const StoreResult<DatabaseManager::ListedCount> listed = store_.countListed();
        countKnown_ = listed.ok();
        listedCount_ = listed ? listed->rows : int64_t(tabs_.size() + images_.size());
        if (listed) {
            countMark_ = listed->mark;
        }
    }
    regroup();
}

void ArchiveViewModel::fetchMore() {
    if (!canFetchMore()) {
        return;
    }
    if (isSearching()) {
        if (!fetchingMatches_ && searchSettled_) {
            runSearch(pageSize, true);
        }
        return;
    }
    // The kind whose page ends higher up holds the list back: read on there (both when they
    // end at the same moment).
    const Moment tabsEnd = tabsEnd_ || tabs_.empty() ? Moment::min() : tabs_.back().savedAt;
    const Moment imagesEnd =
        imagesEnd_ || images_.empty() ? Moment::min() : images_.back().createdAt;
    if (!tabsEnd_ && tabsEnd >= imagesEnd) {
        auto more = store_.tabsPage(
            tabs_.empty() ? std::nullopt : std::optional(cursorOf(tabs_.back())), pageSize);
        tabsEnd_ = !more || int(more->size()) < pageSize;
        if (more) {
            tabs_.insert(tabs_.end(), more->begin(), more->end());
        }
    }
    if (!imagesEnd_ && imagesEnd >= tabsEnd) {
        auto more = store_.imagesPage(
            images_.empty() ? std::nullopt : std::optional(cursorOf(images_.back())), pageSize);
        imagesEnd_ = !more || int(more->size()) < pageSize;
        if (more) {
            images_.insert(images_.end(), more->begin(), more->end());
        }
    }
    regroup(true);
}

void ArchiveViewModel::regroup(bool appended) {
    // Nothing unread can lie above the older of the two ends; below it, one kind may still
    // hold rows that belong between what the other has read.
    Moment edge = Moment::min();
    if (!tabsEnd_ && !tabs_.empty()) {
        edge = std::max(edge, tabs_.back().savedAt);
    }
    if (!imagesEnd_ && !images_.empty()) {
        edge = std::max(edge, images_.back().createdAt);
    }
    // Rows are newest first. A day is grouped from its own rows alone, so when rows were only
    // added at the end, every day above the last one grouped is already complete: the last
    // one is grouped again from its newest row down (a day's rows share it at most).
    size_t kept = 0;
    Moment from = Moment::max();
    if (appended && !sections_.empty() && !sections_.back().items.empty()) {
        kept = sections_.size() - 1;
        from = Moment::min();
        for (const DayItem& item : sections_.back().items) {
            from = std::max(from, item.date());
        }
    }
    const auto tabsFrom = std::partition_point(
        tabs_.begin(), tabs_.end(), [&](const TabRecord& tab) { return tab.savedAt > from; });
    const auto imagesFrom =
        std::partition_point(images_.begin(), images_.end(),
                             [&](const ImageRecord& image) { return image.createdAt > from; });
    const auto tabsShown = std::find_if(tabsFrom, tabs_.end(),
                                        [&](const TabRecord& tab) { return tab.savedAt < edge; });
    const auto imagesShown = std::find_if(imagesFrom, images_.end(), [&](const ImageRecord& image) {
        return image.createdAt < edge;
    });
    std::vector<DaySection> grouped =
        groupArchive(std::vector<TabRecord>(tabsFrom, tabsShown),
                     std::vector<ImageRecord>(imagesFrom, imagesShown), timeZone());
    sections_.resize(kept);
    sections_.insert(sections_.end(), std::make_move_iterator(grouped.begin()),
                     std::make_move_iterator(grouped.end()));
    sectionsKept_ = int(kept);
    emit sectionsChanged();
}

void ArchiveViewModel::reload() {
    // Every notification gets its own read, after whatever is running now; what was fed
    // elsewhere is counted on top.
    countAdded_ = true;
    QMetaObject::invokeMethod(this, &ArchiveViewModel::readSpan, Qt::QueuedConnection);
}

bool ArchiveViewModel::openable(const TabRecord& tab, QUrl* url) {
    *url = QUrl(QString::fromStdString(tab.url), QUrl::StrictMode);
    return !tab.url.empty() && url->isValid();
}

void ArchiveViewModel::trashAndReport(const DatabaseManager::RowIds& ids, const QString& done,
                                      const QString& failed) {
    const StoreResult<DatabaseManager::RowIds> moved = store_.moveToTrash(ids, clock_.wallMoment());
    if (!moved) {
        emit actionReported(failed, false);
    } else if (!moved->empty()) {
        undoStack_.push_back({moved.value()});
        listedCount_ -= int64_t(moved->size());
        emit trashChanged();
        emit actionReported(done, true);
    }
    readSpan();
}

void ArchiveViewModel::reopen(const TabRecord& tab) {
    QUrl url;
    if (!openable(tab, &url)) {
        return;
    }
    analytics_.track(events::name(events::kTabReopened));
    const QString title = quoted(archive_text::displayTitle(tab));
    // A tab the desktop would not open stays where it is: nothing is lost to a missing
    // browser.
    if (!opener_.open(url)) {
        emit actionReported(tr("Could not open %1").arg(title), false);
        return;
    }
    if (!tab.id) {
        return;
    }
    trashAndReport({{*tab.id}, {}}, tr("Reopened %1").arg(title),
                   tr("Could not take %1 out of the list").arg(title));
}

void ArchiveViewModel::restoreAll(const std::vector<TabRecord>& tabs) {
    analytics_.track(events::name(events::kSessionRestored));
    DatabaseManager::RowIds opened;
    QString firstRefused;
    for (const TabRecord& tab : tabs) {
        QUrl url;
        if (!openable(tab, &url)) {
            continue;  // stays in the archive
        }
        if (!opener_.open(url)) {
            if (firstRefused.isEmpty()) {
                firstRefused = quoted(archive_text::displayTitle(tab));
            }
            continue;
        }
        if (tab.id) {
            opened.tabs.push_back(*tab.id);
        }
    }
    if (opened.empty()) {
        if (!firstRefused.isEmpty()) {
            emit actionReported(tr("Could not open %1").arg(firstRefused), false);
        }
        readSpan();
        return;
    }
    // One action, one transaction: undo brings the whole block back at once.
    const int restored = int(opened.tabs.size());
    const QString done =
        firstRefused.isEmpty()
            ? tr("Restored %n tabs", nullptr, restored)
            : tr("Restored %n tabs; could not open %1", nullptr, restored).arg(firstRefused);
    trashAndReport(opened, done, tr("Could not take the restored tabs out of the list"));
}

void ArchiveViewModel::deleteTab(const TabRecord& tab) {
    analytics_.track(events::name(events::kTabDeleted));
    if (!tab.id) {
        readSpan();
        return;
    }
    const QString title = quoted(archive_text::displayTitle(tab));
    trashAndReport({{*tab.id}, {}}, tr("Deleted %1").arg(title),
                   tr("Could not delete %1").arg(title));
}

void ArchiveViewModel::deleteImage(const ImageRecord& image) {
    analytics_.track(events::name(events::kImageDeleted));
    // The stored copy stays until the row leaves the trash for good.
    if (!image.id) {
        readSpan();
        return;
    }
    trashAndReport({{}, {*image.id}}, tr("Deleted image"), tr("Could not delete the image"));
}

void ArchiveViewModel::undo() {
    if (undoStack_.empty()) {
        return;
    }
    const Action action = undoStack_.back();
    const StoreResult<int> back = store_.putBack(action.ids);
    if (!back) {
        // Kept on the stack: the next try may find the database free again.
        emit actionReported(tr("Could not undo"), false);
        return;
    }
    undoStack_.pop_back();
    listedCount_ += back.value();
    analytics_.track(events::name(events::kTabUndo));
    emit trashChanged();
    emit undone();
    readSpan();
}

DatabaseManager::TrashContents ArchiveViewModel::trashContents() {
    StoreResult<DatabaseManager::TrashContents> contents = store_.trash();
    return contents ? std::move(contents).value() : DatabaseManager::TrashContents{};
}

void ArchiveViewModel::putBack(const DatabaseManager::RowIds& ids) {
    if (ids.empty()) {
        return;
    }
    analytics_.track(events::name(events::kTabPutBack));
    // A failure shows: the item stays in the trash.
    if (const StoreResult<int> back = store_.putBack(ids); back) {
        listedCount_ += back.value();
    }
    emit trashChanged();
    readSpan();
}

void ArchiveViewModel::emptyTrash() {
    analytics_.track(events::name(events::kTrashEmptied));
    (void)store_.purgeTrash(std::nullopt);
    // What was in the trash cannot come back any more.
    undoStack_.clear();
    emit trashChanged();
    readSpan();
}

QUrl ArchiveViewModel::storedFileUrl(const ImageRecord& image) const {
    const std::optional<std::filesystem::path> file = store_.storedFile(image);
    if (!file) {
        return QUrl();
    }
    return QUrl::fromLocalFile(QString::fromStdString(file->string()));
}

void ArchiveViewModel::previewImage(const ImageRecord& image) {
    const QUrl file = storedFileUrl(image);
    if (onPreviewImage && file.isLocalFile()) {
        onPreviewImage(file);
    }
}

}  // namespace grubble
