#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QLocale>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

#include "ArchiveGrouping.h"
#include "Clock.h"

namespace grubble {

class Analytics;
class ArchiveViewModel;
class ThumbnailImageProvider;

// One line of the archive list as the panel draws it.
struct ArchiveRow {
    enum class Kind { sessionHeader, tab, images };
    Kind kind = Kind::tab;
    QString key;      // stable across loads: the same run, tab or day keeps it
    QString section;  // the day's header text
    // A session header: the run's tabs; a tab row: its one tab.
    std::vector<TabRecord> tabs;
    bool inSession = false;
    bool lastInSession = false;
    std::vector<ImageRecord> images;
    QString timeText;  // a tab's "5 min. ago", or a session's label
};

// The archive panel's list: the model's sections under the panel's search, flattened into
// rows (session headers, tab rows, one row per day's images) with their day as the section,
// plus the header's count line and which state the panel is in. What the user does in the
// panel comes back here by row and goes to the archive model. Main thread only.
class ArchivePanelModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the archive popover")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY contentChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY contentChanged)
    // "empty" (nothing eaten), "noMatch" (the search hides everything) or "list".
    Q_PROPERTY(QString contentState READ contentState NOTIFY contentChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        SectionRole,
        TitleRole,
        DomainRole,
        TimeTextRole,
        FaviconSourceRole,
        LetterRole,
        InSessionRole,
        LastInSessionRole,
        RestoreTextRole,
        ImagesRole,
    };

    // How long typing must pause before a search counts as used.
    static constexpr double kSearchUsedDelay = 0.5;

    ArchivePanelModel(ArchiveViewModel& archive, Analytics& analytics, Clock& clock,
                      QObject* parent = nullptr);
    ~ArchivePanelModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    QString countLine() const;
    int totalCount() const;
    QString contentState() const;

    const std::vector<ArchiveRow>& rows() const { return rows_; }
    // Serves the thumbnails the rows name ("image://thumbnail/<id>"); the engine owns it.
    ThumbnailImageProvider* makeThumbnailProvider();

    // The panel came on screen: fresh data, and a search counts again.
    Q_INVOKABLE void appeared();
    // A tab row was pressed (reopen) or its delete mark was.
    Q_INVOKABLE void reopen(int row);
    Q_INVOKABLE void deleteTab(int row);
    // A session header's restore button: the tabs the block shows.
    Q_INVOKABLE void restore(int row);
    Q_INVOKABLE void previewImage(int row, int image);
    Q_INVOKABLE void deleteImage(int row, int image);
    // Drags the stored copy out (a file URL; the archive keeps it). Returns when the drop
    // is done or refused.
    Q_INVOKABLE void dragImageOut(int row, int image);

    // The archive model loaded: its thumbnails and rows afresh.
    void sectionsReplaced();
    // Rows again from the archive model's sections under the current search.
    void rebuild();

    // The locale used for matching and dates; the user's unless a test sets another.
    QLocale locale;
    // Runs a drag of `data` (owned by the drag) with `preview` under the pointer, until it is
    // dropped or refused; a system drag unless a test records instead.
    std::function<void(QMimeData* data, const QImage& preview)> startDrag;

signals:
    void searchTextChanged();
    void contentChanged();

private:
    std::vector<ArchiveRow> buildRows() const;
    // Moves the view from the current rows to `next` by key: removals and insertions where
    // the order of the rows both have is kept, else a reset.
    void applyRows(std::vector<ArchiveRow> next);
    const ArchiveRow* rowAt(int row) const;
    const ImageRecord* imageAt(int row, int image) const;

    ArchiveViewModel& archive_;
    Analytics& analytics_;
    Clock& clock_;
    std::vector<ArchiveRow> rows_;
    QString searchText_;
    bool hasTrackedSearch_ = false;
    ClockTimer searchUsed_;
    std::shared_ptr<class ThumbnailStore> thumbnails_;
};

}  // namespace grubble
