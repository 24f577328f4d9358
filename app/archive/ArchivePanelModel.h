#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QLocale>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

#include "archive/ArchiveGrouping.h"
#include "archive/TrashListModel.h"
#include "platform/Clock.h"

namespace grubble {

class Analytics;
class ArchiveViewModel;
class ThumbnailImageProvider;

// One line of the archive list as the panel draws it.
struct ArchiveRow {
    // `trash` is the last row, "Recently Deleted (N)", while the trash holds anything.
    enum class Kind { sessionHeader, tab, images, trash };
    Kind kind = Kind::tab;
    QString key;      // stable across loads: the same run, tab or day keeps it
    QString section;  // the day's header text
    // A session header: the run's tabs; a tab row: its one tab.
    std::vector<TabRecord> tabs;
    bool inSession = false;
    bool lastInSession = false;
    std::vector<ImageRecord> images;
    // When a tab was eaten, or a session's newest tab: its "5 min. ago" is made only when a
    // row is drawn, as a long list holds thousands.
    Moment when{};
    // The trash row's count, so that a new count tells the view to draw it anew.
    int64_t trashCount = 0;

    bool operator==(const ArchiveRow&) const = default;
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
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY contentChanged)
    // "Recently Deleted (N)", or empty while the trash holds nothing.
    Q_PROPERTY(QString trashLabel READ trashLabel NOTIFY contentChanged)
    // The bar under the list after an action: its words, whether "Undo" shows, and whether it
    // is up at all (for 8 seconds after each action).
    Q_PROPERTY(QString barText READ barText NOTIFY barChanged)
    Q_PROPERTY(bool barUndoable READ barUndoable NOTIFY barChanged)
    Q_PROPERTY(bool barVisible READ barVisible NOTIFY barChanged)
    Q_PROPERTY(Shown view READ view NOTIFY viewChanged)
    Q_PROPERTY(TrashListModel* trash READ trash CONSTANT)
public:
    // What a row is (its "kind"); the views name them (ArchivePanelModel.TabRow).
    enum RowKind { SessionRow, TabRow, ImagesRow, TrashRow };
    Q_ENUM(RowKind)
    // What the panel shows: nothing eaten yet, a search that hides everything, or the list.
    enum ContentState { Empty, NoMatch, List };
    Q_ENUM(ContentState)
    // Which of the two the panel shows: the archive's list or the trash.
    enum Shown { ListShown, TrashShown };
    Q_ENUM(Shown)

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
    // How long the bar stays up after an action.
    static constexpr double kBarSeconds = 8;

    ArchivePanelModel(ArchiveViewModel& archive, Analytics& analytics, Clock& clock,
                      QObject* parent = nullptr);
    ~ArchivePanelModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    // Older rows are read as the list nears its end.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    QString countLine() const;
    int totalCount() const;
    ContentState contentState() const;
    QString trashLabel() const;
    QString barText() const { return barText_; }
    bool barUndoable() const { return barUndoable_; }
    bool barVisible() const { return barTimer_.isActive(); }
    Shown view() const { return inTrash_ ? TrashShown : ListShown; }
    TrashListModel* trash() const { return trash_.get(); }

    const std::vector<ArchiveRow>& rows() const { return rows_; }
    // Serves the thumbnails the rows' images name by id; the engine owns it.
    ThumbnailImageProvider* makeThumbnailProvider();
    // Where the view finds an image's thumbnail, its corners rounded by `cornerRadius` pixels.
    Q_INVOKABLE QString thumbnailSource(qint64 imageId, double cornerRadius) const;

    // The panel came on screen: fresh data, and a search counts again.
    Q_INVOKABLE void appeared();
    // Return, Enter or Space on a row: what a click on it does (reopen a tab, restore a session,
    // open the trash, preview a day's first image).
    Q_INVOKABLE void activate(int row);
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
    // The bar's "Undo" and Ctrl+Z: the latest action not yet undone.
    Q_INVOKABLE void undo();
    // Shows the trash in the panel, or the list again.
    Q_INVOKABLE void openTrash();
    // The header's "More" menu: the desktop's file dialog, to take files in or the archive out.
    Q_INVOKABLE void importFiles() { emit importRequested(); }
    Q_INVOKABLE void exportArchive() { emit exportRequested(); }
    // One line in the bar, without "Undo" (how an import or an export went).
    void report(const QString& text) { showBar(text, false); }
    Q_INVOKABLE void closeTrash();

    // The archive model loaded: its thumbnails and rows afresh (from the first section it
    // changed on, after a next page).
    void sectionsReplaced();
    // Rows again from the archive model's sections under the current search.
    void rebuild();

    // The locale used for matching and dates; the user's unless a test sets another.
    QLocale locale;
    // Runs a drag of `data` (owned by the drag) with `preview` under the pointer, until it is
    // dropped or refused; a system drag unless a test records instead.
    std::function<void(QMimeData* data, const QImage& preview)> startDrag;

signals:
    void importRequested();
    void exportRequested();
    void searchTextChanged();
    void contentChanged();
    void barChanged();
    void viewChanged();

private:
    // The rows of the archive model's sections from `fromSection` on (and the trash row after
    // the last one, when it is due); `starts` gets the row each section starts at.
    std::vector<ArchiveRow> buildRows(int fromSection, std::vector<int>* starts) const;
    // Moves the view from the current rows from `offset` on to `next` by key: removals and
    // insertions where the order of the rows both have is kept, else a reset.
    void applyRows(std::vector<ArchiveRow> next, int offset = 0);
    void showBar(const QString& text, bool undoable);
    void hideBar();
    void setInTrash(bool inTrash);
    const ArchiveRow* rowAt(int row) const;
    const ImageRecord* imageAt(int row, int image) const;

    ArchiveViewModel& archive_;
    Analytics& analytics_;
    Clock& clock_;
    std::vector<ArchiveRow> rows_;
    // The row each of the archive model's sections starts at, as rows_ stands.
    std::vector<int> sectionStarts_;
    // Rows are being changed: no next page until they are.
    bool applying_ = false;
    QString searchText_;
    bool hasTrackedSearch_ = false;
    ClockTimer searchUsed_;
    ClockTimer barTimer_;
    QString barText_;
    bool barUndoable_ = false;
    bool inTrash_ = false;
    std::shared_ptr<class ThumbnailStore> thumbnails_;
    std::unique_ptr<TrashListModel> trash_;
};

}  // namespace grubble
