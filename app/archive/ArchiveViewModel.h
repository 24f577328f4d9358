#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "archive/ArchiveGrouping.h"
#include "store/DatabaseManager.h"
#include "store/SearchIndex.h"

namespace grubble {

class Analytics;
class Clock;
class NotificationCenter;
class UrlOpener;

// The archive as the popover shows it: every tab and image, newest first, grouped by day and
// session, read a page at a time as the list is scrolled; and every action that changes it.
// Nothing is ever removed at once: delete, reopen and restore move rows to the trash, each can
// be undone (latest first, for as long as the process runs), and the trash keeps them for 30
// days. Each change of the database ends with a fresh read of what the list has reached;
// nothing is patched in place. Main thread only.
//
// Tabs and images are read in pages of their own. The list shows only what lies no older than
// the older of the two pages' ends, so that nothing unread could still belong between what it
// shows: its days, session blocks and image clusters come out as if everything had been read
// at once, and only grow at the end as more is read.
class ArchiveViewModel : public QObject {
    Q_OBJECT
public:
    // Rows read at a time, of tabs and of images each.
    static constexpr int kPageSize = 200;

    // Deletions are dated on `clock`.
    ArchiveViewModel(DatabaseManager& store, Analytics& analytics, UrlOpener& opener,
                     const Clock& clock, QObject* parent = nullptr);
    ~ArchiveViewModel() override;

    // Reloads after every feed: tabs and batches from the bridge (and dropped links), and
    // images dropped on the alien.
    void observe(NotificationCenter& centre);

    // Whole-archive search: a non-empty text lists the matching tabs instead, newest first and
    // a page at a time like the list, read off the main thread (a newer text cancels the
    // search still running); empty, the list again. No images while searching.
    void setSearchText(const QString& text);
    const QString& searchText() const { return searchText_; }
    bool isSearching() const { return !searchText_.isEmpty(); }
    // Whether the results for the current text are in.
    bool searchSettled() const { return searchSettled_; }
    // Tabs matching the current text in the whole archive; -1 until counted.
    int64_t matchCount() const { return matchCount_; }
    // Folds what the store gained since (the bridge's feeds, the app's own saves) into the
    // search index, off the main thread; at launch and after every feed.
    void catchUpIndex();

    // Reads the newest page again, from the top: what a fresh opening shows.
    void loadFirstPage();
    // Reads again everything the list has reached (the top down to where it was), and
    // regroups: after an action or a feed, the list keeps its length and its place. A failed
    // read shows as no items of that kind.
    void load();
    // One read of the span on the next turn of the event loop (for feed notifications), which
    // counts only what was stored since the last count.
    void reload();
    // Whether older rows are still unread, and reading the next page of them.
    bool canFetchMore() const { return !(tabsEnd_ && imagesEnd_); }
    void fetchMore();
    // Waits until the work this model sent off the main thread is done (tests, shutdown).
    void waitForWorkers();

    const std::vector<DaySection>& sections() const { return sections_; }
    // How many sections at the front the last change of `sections` left as they were: after a
    // next page only the last day can have grown, so listeners need not look at the others.
    int sectionsKept() const { return sectionsKept_; }
    // Listed tabs and images in the whole archive, read or not.
    int totalCount() const { return int(std::min<int64_t>(listedCount_, INT32_MAX)); }
    // Rows per page; kPageSize unless a test sets a small one.
    int pageSize = kPageSize;
    // Tabs and images in the trash, as of the last load.
    int64_t trashCount() const { return trashCount_; }

    // Opens the tab again in the user's browser; once the desktop took it, the tab leaves the
    // list. An address that does not parse does nothing at all.
    void reopen(const TabRecord& tab);
    // Opens every tab given (skipping those whose address does not parse) and takes out of
    // the list those the desktop took.
    void restoreAll(const std::vector<TabRecord>& tabs);
    void deleteTab(const TabRecord& tab);
    void deleteImage(const ImageRecord& image);

    // Whether an action of this process can still be undone.
    bool canUndo() const { return !undoStack_.empty(); }
    // Puts the rows of the latest action not yet undone back where they were.
    void undo();

    // What the trash holds, most recently deleted first; empty when it cannot be read.
    DatabaseManager::TrashContents trashContents();
    // Takes one tab or image out of the trash, back into the list.
    void putBack(const DatabaseManager::RowIds& ids);
    // Removes everything in the trash for good (the user has confirmed).
    void emptyTrash();

    // The stored copy of an image, as a file URL; empty when the row's path leads outside the
    // data directory.
    QUrl storedFileUrl(const ImageRecord& image) const;
    // Hands the stored copy to onPreviewImage, when set.
    void previewImage(const ImageRecord& image);
    std::function<void(const QUrl& file)> onPreviewImage;

    // The zone days are cut in; the system's, unless a test sets another.
    std::function<QTimeZone()> timeZone = [] { return QTimeZone::systemTimeZone(); };

signals:
    // `sections` was replaced (from sectionsKept() on): once per load or page.
    void sectionsChanged();
    // What an action did, in words for the bar under the list ("Deleted “Title”"), and whether
    // it can be undone.
    void actionReported(const QString& text, bool undoable);
    // An action was undone.
    void undone();
    // The trash changed (an action, a put back, a purge); its count comes with the next load.
    void trashChanged();
    // The results (or their count) for the current search text arrived.
    void searchUpdated();
    // The search index took in `rows` more tabs.
    void indexCaughtUp(int rows);

private:
    struct Action {
        DatabaseManager::RowIds ids;
    };

    // A parsable, non-empty address; nothing else is handed to the browser.
    static bool openable(const TabRecord& tab, QUrl* url);
    // Moves `ids` to the trash and, when anything moved, remembers it for undo and says
    // `done`; a failure says `failed`.
    void trashAndReport(const DatabaseManager::RowIds& ids, const QString& done,
                        const QString& failed);

    // load() without counting the archive again: after the app's own actions, which count
    // what they moved.
    void readSpan();
    // Groups what lies above the older of the two pages' ends, and says so. With `appended`,
    // rows were only added below the end: the days grouped before the last one stay as they
    // are, and only the last and older ones are grouped again.
    void regroup(bool appended = false);
    // Runs the current search off the main thread for its first `limit` matches (or the
    // page after the last one read), keeping only what answers the newest text.
    void runSearch(int limit, bool nextPage);

    DatabaseManager& store_;
    Analytics& analytics_;
    UrlOpener& opener_;
    const Clock& clock_;
    // Everything read so far, newest first; the End flags: nothing older is left unread.
    std::vector<TabRecord> tabs_;
    std::vector<ImageRecord> images_;
    bool tabsEnd_ = false;
    bool imagesEnd_ = false;
    int64_t listedCount_ = 0;
    // Whether listedCount_ still holds: the app's own actions keep it, a load does not. A feed
    // adds what was stored above the mark of the last count.
    bool countKnown_ = false;
    bool countAdded_ = false;
    DatabaseManager::CountMark countMark_;
    std::vector<DaySection> sections_;
    int sectionsKept_ = 0;
    std::unique_ptr<SearchIndex> index_;
    QString searchText_;
    bool searchSettled_ = true;
    bool fetchingMatches_ = false;
    int64_t matchCount_ = -1;
    // Each search has its number; answers for an older one are dropped, and its flag tells
    // the worker to stop.
    uint64_t searchGeneration_ = 0;
    std::shared_ptr<std::atomic<bool>> searchCancelled_;
    const std::shared_ptr<std::atomic<bool>> indexCancelled_ =
        std::make_shared<std::atomic<bool>>(false);
    // One thread for searches, one for the index: a long catch-up never holds a keystroke up.
    QThreadPool searchWorker_;
    QThreadPool indexWorker_;
    int64_t trashCount_ = 0;
    std::vector<Action> undoStack_;
};

}  // namespace grubble
