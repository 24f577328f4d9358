#pragma once

#include <QObject>
#include <QTimeZone>
#include <QUrl>
#include <functional>
#include <vector>

#include "ArchiveGrouping.h"

namespace grubble {

class Analytics;
class DatabaseManager;
class NotificationCenter;
class UrlOpener;

// The archive as the popover shows it: the newest tabs and images, grouped by day and
// session, and every action that changes it. Each change of the database ends with a fresh
// load; nothing is patched in place. Main thread only.
class ArchiveViewModel : public QObject {
    Q_OBJECT
public:
    // What is read and shown at most, of tabs and of images each.
    static constexpr int kLoadLimit = 100;

    ArchiveViewModel(DatabaseManager& store, Analytics& analytics, UrlOpener& opener,
                     QObject* parent = nullptr);

    // Reloads after every feed: tabs and batches from the bridge (and dropped links), and
    // images dropped on the alien.
    void observe(NotificationCenter& centre);

    // Reads the store and regroups. A failed read shows as no items of that kind.
    void load();
    // One load on the next turn of the event loop (for notification handlers).
    void reload();

    const std::vector<DaySection>& sections() const { return sections_; }
    int totalCount() const { return grubble::totalCount(sections_); }

    // Opens the tab again in the user's browser; it leaves the archive. An address that does
    // not parse does nothing at all.
    void reopen(const TabRecord& tab);
    // Opens every tab given (skipping those whose address does not parse) and removes them.
    void restoreAll(const std::vector<TabRecord>& tabs);
    void deleteTab(const TabRecord& tab);
    // Removes the stored file, then the row.
    void deleteImage(const ImageRecord& image);

    // The stored copy of an image, as a file URL; empty when the row's path leads outside the
    // data directory.
    QUrl storedFileUrl(const ImageRecord& image) const;
    // Hands the stored copy to onPreviewImage, when set.
    void previewImage(const ImageRecord& image);
    std::function<void(const QUrl& file)> onPreviewImage;

    // The zone days are cut in; the system's, unless a test sets another.
    std::function<QTimeZone()> timeZone = [] { return QTimeZone::systemTimeZone(); };

signals:
    // `sections` was replaced: once per load.
    void sectionsChanged();

private:
    // A parsable, non-empty address; nothing else is handed to the browser.
    static bool openable(const TabRecord& tab, QUrl* url);

    DatabaseManager& store_;
    Analytics& analytics_;
    UrlOpener& opener_;
    std::vector<DaySection> sections_;
};

}  // namespace grubble
