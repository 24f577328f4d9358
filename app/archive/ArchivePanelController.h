#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace grubble {

class Analytics;
class ArchivePanelModel;
class ArchiveViewModel;
class Clock;
class ArchiveTransfer;
class DatabaseManager;
class FileChooser;
class FaviconCache;
class GlobalClickMonitor;
class ImagePreviewWindow;
class NotificationCenter;
class UrlOpener;

// Owns the archive popover: the one archive model (for the whole process), and, made on the
// first opening and reused after, the Qt Quick window that shows it next to the alien. It
// closes the popover on Escape, on a click in another of the app's windows, on a click
// anywhere outside the app, and when another program takes the keyboard from the app; a click
// on the alien is the alien's own (it toggles). It also serves the image preview. Main thread
// only.
class ArchivePanelController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Grubble archive";
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 560;

    // The app's composition root (AppDelegate) makes the desktop's own; they must outlive the
    // controller.
    struct Parts {
        DatabaseManager& store;
        Analytics& analytics;
        Clock& clock;
        // The feeds the archive reloads on; may be null.
        NotificationCenter* notifications = nullptr;
        // Where tabs reopen (the default browser), clicks outside the app, the file dialog.
        UrlOpener& opener;
        GlobalClickMonitor& clickMonitor;
        FileChooser& fileChooser;
    };

    explicit ArchivePanelController(Parts parts, QObject* parent = nullptr);
    ~ArchivePanelController() override;

    // Opens the popover against `alienWindow`, or closes it when it is open. Nothing happens
    // without a window.
    void toggle(QWindow* alienWindow);
    bool isVisible() const { return isVisible_; }

    // Shows an archived image in the preview window and records that it was looked at.
    void showQuickLook(const QUrl& file);

    ArchiveViewModel& viewModel() const { return *viewModel_; }
    // Made on the first opening; null before.
    QQuickView* popover() const { return popover_; }
    ArchivePanelModel* panelModel() const { return panelModel_.get(); }
    ImagePreviewWindow* previewWindow() const { return preview_.get(); }
    ArchiveTransfer& transfer() const { return *transfer_; }
    // What the panel's QML engine warned about (an icon that failed to load is one), the
    // first few only.
    const QStringList& qmlWarnings() const { return qmlWarnings_; }

signals:
    void popoverShown();
    void popoverClosed();

protected:
    // The in-app monitor: Escape and presses in the app's other windows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createPopover();
    void close();
    void popoverDidClose();
    void installDismissMonitors(QWindow* alienWindow);
    void removeDismissMonitors();
    void globalPress();
    void applicationStateChanged(Qt::ApplicationState state);
    void chooseImport();
    void chooseExport();
    void transferFinished(const QString& report, bool archiveChanged);

    Parts parts_;
    std::unique_ptr<ArchiveTransfer> transfer_;
    // While the file dialog is up the archive stays open: the dialog takes the keyboard and
    // clicks land in it.
    bool choosingFile_ = false;
    std::unique_ptr<ArchiveViewModel> viewModel_;
    std::unique_ptr<ArchivePanelModel> panelModel_;
    std::unique_ptr<FaviconCache> favicons_;
    QPointer<QQuickView> popover_;
    std::unique_ptr<ImagePreviewWindow> preview_;
    QPointer<QWindow> alienWindow_;
    QStringList qmlWarnings_;
    bool isVisible_ = false;
    bool localMonitor_ = false;
    bool globalMonitor_ = false;
    QMetaObject::Connection activation_;
};

}  // namespace grubble
