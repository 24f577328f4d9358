#include "ArchiveViewModel.h"

#include <QFile>

#include "Analytics.h"
#include "DatabaseManager.h"
#include "NotificationCenter.h"
#include "UrlOpener.h"

namespace grubble {

ArchiveViewModel::ArchiveViewModel(DatabaseManager& store, Analytics& analytics, UrlOpener& opener,
                                   QObject* parent)
    : QObject(parent), store_(store), analytics_(analytics), opener_(opener) {}

void ArchiveViewModel::observe(NotificationCenter& centre) {
    connect(&centre, &NotificationCenter::didFeedTab, this, &ArchiveViewModel::reload);
    connect(&centre, &NotificationCenter::didFeedBatch, this, &ArchiveViewModel::reload);
    connect(&centre, &NotificationCenter::didFeedImage, this, &ArchiveViewModel::reload);
}

void ArchiveViewModel::load() {
    StoreResult<std::vector<TabRecord>> tabs = store_.recentTabs(kLoadLimit);
    StoreResult<std::vector<ImageRecord>> images = store_.recentImages(kLoadLimit);
    sections_ = groupArchive(tabs ? tabs.value() : std::vector<TabRecord>(),
                             images ? images.value() : std::vector<ImageRecord>(), timeZone());
    emit sectionsChanged();
}

void ArchiveViewModel::reload() {
    // Every notification gets its own load, after whatever is running now.
    QMetaObject::invokeMethod(this, &ArchiveViewModel::load, Qt::QueuedConnection);
}

bool ArchiveViewModel::openable(const TabRecord& tab, QUrl* url) {
    *url = QUrl(QString::fromStdString(tab.url), QUrl::StrictMode);
    return !tab.url.empty() && url->isValid();
}

void ArchiveViewModel::reopen(const TabRecord& tab) {
    QUrl url;
    if (!openable(tab, &url)) {
        return;
    }
    analytics_.track(QStringLiteral("tab_reopened"));
    opener_.open(url);
    (void)store_.deleteTab(tab);  // a failure shows: the row comes back with the load
    load();
}

void ArchiveViewModel::restoreAll(const std::vector<TabRecord>& tabs) {
    analytics_.track(QStringLiteral("session_restored"));
    for (const TabRecord& tab : tabs) {
        QUrl url;
        if (!openable(tab, &url)) {
            continue;  // stays in the archive
        }
        opener_.open(url);
        (void)store_.deleteTab(tab);
    }
    load();
}

void ArchiveViewModel::deleteTab(const TabRecord& tab) {
    analytics_.track(QStringLiteral("tab_deleted"));
    (void)store_.deleteTab(tab);
    load();
}

void ArchiveViewModel::deleteImage(const ImageRecord& image) {
    analytics_.track(QStringLiteral("image_deleted"));
    // The file goes first and on its own: a copy already gone must not keep the row.
    const QUrl file = storedFileUrl(image);
    if (file.isLocalFile()) {
        QFile::remove(file.toLocalFile());
    }
    (void)store_.deleteImage(image);
    load();
}

QUrl ArchiveViewModel::storedFileUrl(const ImageRecord& image) const {
    // The row names a file inside the data directory; a path that would lead out of it (an
    // absolute one, or one climbing with "..") names nothing we may preview, hand out or
    // remove.
    const std::filesystem::path relative =
        std::filesystem::path(image.storedPath).lexically_normal();
    if (image.storedPath.empty() || relative.is_absolute() || relative.has_root_name() ||
        (!relative.empty() && *relative.begin() == "..")) {
        return QUrl();
    }
    const std::filesystem::path file = store_.appSupportDir() / relative;
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

void ArchiveViewModel::previewImage(const ImageRecord& image) {
    const QUrl file = storedFileUrl(image);
    if (onPreviewImage && file.isLocalFile()) {
        onPreviewImage(file);
    }
}

}  // namespace grubble
