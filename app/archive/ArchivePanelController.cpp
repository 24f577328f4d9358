#include "archive/ArchivePanelController.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QCursor>
#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>

#include "analytics/Analytics.h"
#include "archive/AlienImageProvider.h"
#include "archive/ArchivePanelModel.h"
#include "archive/ArchiveTransfer.h"
#include "archive/ArchiveViewModel.h"
#include "archive/FaviconCache.h"
#include "archive/FaviconImageProvider.h"
#include "archive/ImagePreviewWindow.h"
#include "archive/PopoverPlacement.h"
#include "archive/ThumbnailImageProvider.h"
#include "platform/FileChooser.h"
#include "platform/GlobalClickMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/QuickPanel.h"
#include "shared/NotificationNames.h"
#include "transfer/ExportFormats.h"

Q_IMPORT_QML_PLUGIN(Grubble_ArchivePlugin)
Q_IMPORT_QML_PLUGIN(Grubble_PalettePlugin)

namespace grubble {

ArchivePanelController::ArchivePanelController(Parts parts, QObject* parent)
    : QObject(parent), parts_(parts) {
    connect(&parts_.clickMonitor, &GlobalClickMonitor::buttonPressed, this,
            &ArchivePanelController::globalPress);
    transfer_ = std::make_unique<ArchiveTransfer>(parts_.store, parts_.clock);
    connect(transfer_.get(), &ArchiveTransfer::finished, this,
            &ArchivePanelController::transferFinished);
    viewModel_ = std::make_unique<ArchiveViewModel>(parts_.store, parts_.analytics, parts_.opener,
                                                    parts_.clock);
    if (parts_.notifications) {
        viewModel_->observe(*parts_.notifications);
    }
    QPointer<ArchivePanelController> self(this);
    viewModel_->onPreviewImage = [self](const QUrl& file) {
        if (self) {
            self->showQuickLook(file);
        }
    };
}

ArchivePanelController::~ArchivePanelController() {
    removeDismissMonitors();
    // An import or export still running finishes before the store and the models go.
    transfer_->disconnect(this);
    transfer_->waitForDone();
    // The window goes before the models and the icon cache it draws from. Shown, it reports
    // itself hidden while it is destroyed, when this controller is half gone: nothing answers.
    if (popover_) {
        popover_->disconnect(this);
        delete popover_.data();
    }
}

void ArchivePanelController::createPopover() {
    QuickPanel::useSoftwareRenderer();
    panelModel_ = std::make_unique<ArchivePanelModel>(*viewModel_, parts_.analytics, parts_.clock);
    favicons_ = std::make_unique<FaviconCache>(FaviconCache::defaultCacheDir());

    auto* view = new QQuickView();
    view->setTitle(QString::fromLatin1(kTitle));
    view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view->setColor(Qt::transparent);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    QQmlEngine* engine = view->engine();
    QuickPanel::keepWarnings(engine, this, &qmlWarnings_);
    engine->addImageProvider(QString::fromLatin1(FaviconImageProvider::kProviderId),
                             new FaviconImageProvider(favicons_.get()));
    engine->addImageProvider(QString::fromLatin1(ThumbnailImageProvider::kId),
                             panelModel_->makeThumbnailProvider());
    engine->addImageProvider(QString::fromLatin1(AlienImageProvider::kId),
                             new AlienImageProvider());
    connect(panelModel_.get(), &ArchivePanelModel::importRequested, this,
            &ArchivePanelController::chooseImport);
    connect(panelModel_.get(), &ArchivePanelModel::exportRequested, this,
            &ArchivePanelController::chooseExport);
    view->setInitialProperties({{QStringLiteral("panel"), QVariant::fromValue(panelModel_.get())}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Grubble/Archive/ArchivePanel.qml")));
    view->resize(kWidth, kHeight);
    connect(view, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) {
            popoverDidClose();
        }
    });
    popover_ = view;
}

void ArchivePanelController::toggle(QWindow* alienWindow) {
    if (!alienWindow) {
        return;
    }
    if (isVisible_) {
        close();
        return;
    }
    // Fresh data comes with the panel's appearance below, before the first frame.
    if (!popover_) {
        createPopover();
    }
    QScreen* screen =
        alienWindow->screen() ? alienWindow->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    popover_->setScreen(screen);
    popover_->setPosition(
        popoverOrigin(alienWindow->geometry(), QSize(kWidth, kHeight), available));
    isVisible_ = true;
    if (QQuickItem* root = popover_->rootObject()) {
        QMetaObject::invokeMethod(root, "appeared", Qt::DirectConnection);
    } else {
        viewModel_->loadFirstPage();  // no panel to ask; the model still opens on fresh data
    }
    popover_->show();
    popover_->raise();
    popover_->requestActivate();
    installDismissMonitors(alienWindow);
    emit popoverShown();
}

void ArchivePanelController::close() {
    if (popover_) {
        popover_->hide();  // reports back through popoverDidClose
    }
    isVisible_ = false;
    removeDismissMonitors();
}

void ArchivePanelController::popoverDidClose() {
    const bool wasVisible = isVisible_;
    isVisible_ = false;
    removeDismissMonitors();
    // A preview left open shows what it has, but is no longer the archive's.
    if (preview_) {
        preview_->forgetFile();
    }
    if (wasVisible) {
        emit popoverClosed();
    }
}

void ArchivePanelController::installDismissMonitors(QWindow* alienWindow) {
    removeDismissMonitors();
    alienWindow_ = alienWindow;
    qApp->installEventFilter(this);
    localMonitor_ = true;
    // When the platform refuses, the popover still closes by the alien or by Escape.
    globalMonitor_ = parts_.clickMonitor.start();
    // Through XWayland the click monitor never hears clicks on native Wayland windows; the
    // app losing the keyboard to another one says the same.
    activation_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                          &ArchivePanelController::applicationStateChanged);
}

void ArchivePanelController::applicationStateChanged(Qt::ApplicationState state) {
    if (!isVisible_ || choosingFile_ || state == Qt::ApplicationActive) {
        return;
    }
    // The app's own preview in front keeps it active; a preview that somehow is not, stays.
    if (preview_ && preview_->isVisible() && preview_->isActive()) {
        return;
    }
    close();
}

void ArchivePanelController::removeDismissMonitors() {
    disconnect(activation_);
    if (localMonitor_) {
        qApp->removeEventFilter(this);
        localMonitor_ = false;
    }
    if (globalMonitor_) {
        parts_.clickMonitor.stop();
        globalMonitor_ = false;
    }
}

bool ArchivePanelController::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible_ || choosingFile_) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        // Escape closes wherever it goes in the app, and still reaches its target.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close();
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button != Qt::LeftButton && button != Qt::RightButton) {
            return false;
        }
        // Every press reaches its window first; the alien's own click toggles by itself.
        QWindow* window = static_cast<QWindow*>(watched);
        if (window != alienWindow_.data() && window != popover_.data()) {
            close();
        }
    }
    return false;
}

void ArchivePanelController::globalPress() {
    if (!isVisible_ || choosingFile_) {
        return;
    }
    // The monitor reports presses on our own windows too; those are the in-app monitor's.
    if (!QGuiApplication::topLevelAt(QCursor::pos())) {
        close();
    }
}

void ArchivePanelController::chooseImport() {
    choosingFile_ = true;
    QPointer<ArchivePanelController> self(this);
    parts_.fileChooser.chooseFilesToOpen(
        popover_, tr("Import into Grubble"),
        {tr("Archives, bookmarks and link lists (*.json *.html *.htm *.md *.txt "
            "*.csv *.sqlite)"),
         tr("All files (*)")},
        [self](const QStringList& files) {
            if (!self) {
                return;
            }
            self->choosingFile_ = false;
            if (self->popover_ && self->isVisible_) {
                self->popover_->requestActivate();
            }
            if (!files.isEmpty()) {
                self->transfer_->importFiles(files);
            }
        });
}

void ArchivePanelController::chooseExport() {
    choosingFile_ = true;
    QPointer<ArchivePanelController> self(this);
    //: The file name an export suggests; %1 is today's date.
    const QString suggested = tr("Grubble archive %1.json")
                                  .arg(QDateTime::fromMSecsSinceEpoch(
                                           std::chrono::duration_cast<std::chrono::milliseconds>(
                                               parts_.clock.wallNow().time_since_epoch())
                                               .count())
                                           .date()
                                           .toString(Qt::ISODate));
    parts_.fileChooser.chooseFileToSave(
        popover_, tr("Export from Grubble"), suggested, exportFileFilters(),
        [self](const QString& file, const QString& filter) {
            if (!self) {
                return;
            }
            self->choosingFile_ = false;
            if (self->popover_ && self->isVisible_) {
                self->popover_->requestActivate();
            }
            if (file.isEmpty()) {
                return;
            }
            // The type chosen in the dialog decides; failing that, the name's extension.
            const std::optional<ExportFormat> format =
                exportFormatForFilter(filter) ? exportFormatForFilter(filter)
                                              : exportFormatForFile(file.toStdString());
            self->transfer_->exportTo(file, format.value_or(ExportFormat::grubble));
        });
}

void ArchivePanelController::transferFinished(const QString& report, bool archiveChanged) {
    if (archiveChanged) {
        // What came in is read and indexed as after an import from the command line.
        if (parts_.notifications) {
            parts_.notifications->deliver(QString::fromLatin1(notifications::kArchiveChanged));
        } else {
            viewModel_->reload();
            viewModel_->catchUpIndex();
        }
    }
    if (panelModel_) {
        panelModel_->report(report);
    }
}

void ArchivePanelController::showQuickLook(const QUrl& file) {
    parts_.analytics.track(QStringLiteral("image_previewed"));
    if (!preview_) {
        preview_ = std::make_unique<ImagePreviewWindow>();
    }
    QScreen* screen = popover_ ? popover_->screen() : nullptr;
    preview_->showFile(file, screen);
}

}  // namespace grubble
